// SPDX-License-Identifier: GPL-2.0-or-later
// The browser page's figures against their targets, measured in Debian's Chromium (headless) on
// this machine: the file's size, load to logo, CPU of the page's renderer process while the
// program waits, key to changed canvas pixels, and the timing of a flight. A report, not a test.
//
// node bench/web_bench.mjs --page build-web/trajekton.html [--chromium /usr/bin/chromium]

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import zlib from 'node:zlib';

import { launch, openPage, press, sleep, waitInPage } from '../tests/web/browser.mjs';

const { values: args } = parseArgs({
  options: {
    page: { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
  },
});

const rows = [];
function report(what, target, measured, ok) {
  console.log(`  ${what.padEnd(62)} ${measured}`);
  rows.push({ what, target, measured, ok });
}

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const state = (page) => page.evaluate(() => ({ ...trajekton.state }));

// CPU seconds of the page's renderer processes: the browser names them, the scheduler's
// nanosecond account (/proc/PID/schedstat) counts their time.
async function rendererCpuSeconds(browserCdp) {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  let ns = 0;
  for (const p of processInfo.filter((info) => info.type === 'renderer')) {
    ns += Number(fs.readFileSync(`/proc/${p.id}/schedstat`, 'utf8').split(' ')[0]);
  }
  return ns / 1e9;
}

async function cpuPercent(browserCdp, seconds) {
  const c0 = await rendererCpuSeconds(browserCdp);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const c1 = await rendererCpuSeconds(browserCdp);
  return (100 * (c1 - c0)) / ((performance.now() - t0) / 1000);
}

// The milliseconds from a key's event to the program's painting of what it changed.
async function keyToPixels(page, cdp, token) {
  const before = await state(page);
  await press(cdp, token);
  await waitInPage(page, (paints) => trajekton.state.paints > paints && trajekton.state.waitingForKey,
                   `a picture after ${token}`, 5000, before.paints);
  const after = await state(page);
  return after.lastPaintMs - after.lastKeyMs;
}

async function main() {
  const html = fs.readFileSync(args.page);
  const gzipped = zlib.gzipSync(html, { level: 9 }).length;
  console.log(`The browser page ${args.page} in ${args.chromium} (headless):`);
  report('size of trajekton.html, raw / gzipped', '< 120 KB gzipped',
         `${(html.length / 1024).toFixed(1)} KB / ${(gzipped / 1024).toFixed(1)} KB`,
         gzipped < 120 * 1024);

  const url = pathToFileURL(path.resolve(args.page)).href;
  const workDir = fs.mkdtempSync('/tmp/trajekton-web-bench-');
  const { browser, cleanup } = await launch(args.chromium, workDir);
  try {
    const browserCdp = await browser.target().createCDPSession();
    const { page, cdp } = await openPage(browser, url);

    // Navigation to the logo's first paint, by the page's own clock (0 is the navigation).
    const logoMs = [];
    for (let run = 0; run < 5; run++) {
      if (run > 0) await page.reload();
      await waitInPage(page, () => trajekton.state.firstPaintMs !== null, 'the logo', 5000);
      logoMs.push((await state(page)).firstPaintMs);
    }
    const logo = median(logoMs);
    report('navigation to the logo on the canvas (median of 5)', '< 100 ms',
           `${logo.toFixed(1)} ms`, logo < 100);

    // The logo stays 3 s, the title 4 s more; the title waits in between.
    await waitInPage(page, () => performance.now() > 3500, 'the title', 5000);
    const titleCpu = await cpuPercent(browserCdp, 3);
    report('CPU of the renderer while the title waits', '< 1 % of a core',
           `${titleCpu.toFixed(2)} %`, titleCpu < 1);

    await waitInPage(page, () => trajekton.state.waitingForKey, 'the menu', 10000);
    const menuCpu = await cpuPercent(browserCdp, 5);
    report('CPU of the renderer while idle in the menu', '< 1 % of a core',
           `${menuCpu.toFixed(2)} %`, menuCpu < 1);

    await press(cdp, 'KeyZ');
    await waitInPage(page, () => trajekton.state.waitingForKey, 'aiming', 10000);
    const aimCpu = await cpuPercent(browserCdp, 5);
    report('CPU of the renderer while aiming', '< 1 % of a core', `${aimCpu.toFixed(2)} %`,
           aimCpu < 1);

    const keyMs = [];
    for (let i = 0; i < 30; i++) keyMs.push(await keyToPixels(page, cdp, i % 2 ? 'Numpad2' : 'Numpad8'));
    const key = median(keyMs);
    report('key to changed canvas pixels while aiming (median of 30)', '< 16 ms',
           `${key.toFixed(2)} ms (worst ${Math.max(...keyMs).toFixed(2)} ms)`, key < 16);

    // The standard shot (45 degrees, 20 m/s, 9.81 m/s², 20 ms a step) flies 196 steps and, from
    // where the frozen clock's seed puts the tank, misses: Enter to the next player's aiming.
    const before = await state(page);
    await press(cdp, 'Enter');
    await waitInPage(page, (runs) => trajekton.state.waitingForKey &&
                                     trajekton.state.waitingSinceMs > trajekton.state.lastKeyMs,
                     'the end of the flight', 10000, before.runs);
    const after = await state(page);
    const flight = (after.waitingSinceMs - after.lastKeyMs) / 1000;
    const off = 100 * (flight / 3.92 - 1);
    report('196-step flight at 20 ms a step / ideal 3.92 s', 'within 2 %',
           `${flight.toFixed(4)} s (${off >= 0 ? '+' : ''}${off.toFixed(2)} %, ` +
           `${after.paints - before.paints} pictures)`, Math.abs(off) < 2);
  } finally {
    await cleanup();
    fs.rmSync(workDir, { recursive: true, force: true });
  }

  console.log('\n| measure | target | measured | |\n|---|---|---|---|');
  for (const r of rows) console.log(`| ${r.what} | ${r.target} | ${r.measured} | ${r.ok ? 'ok' : 'MISSED'} |`);
  process.exitCode = rows.every((r) => r.ok) ? 0 : 3;
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
