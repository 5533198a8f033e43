// SPDX-License-Identifier: GPL-2.0-or-later
// The browser page's figures against their targets, measured in Debian's Chromium (headless) on
// this machine: the file's size, navigation to the logo from a cold start and on reloads, CPU
// while the program waits, key to changed canvas pixels, and flights: their CPU and their pace,
// each beside a floor page that paints the same rectangles at the same deadlines and does nothing
// else. A report, not a test.
//
// CPU is the scheduler's nanosecond account (/proc/PID/task/TID/schedstat) of every thread of the
// page's renderer process and of the GPU process, which composites the canvas for the screen.
//
// node bench/web_bench.mjs --page build-web/trajekton.html [--page OLD.html ...]
//                          [--chromium /usr/bin/chromium] [--flights N] [--readme README.md]
// More than one --page measures each in the same run, side by side (an older build, say). With
// --readme, the figures of the first page replace those between the README's page-figures marks.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import zlib from 'node:zlib';

import { launch, openPage, press, sleep, waitInPage } from '../tests/web/browser.mjs';

const { values: args } = parseArgs({
  options: {
    page: { type: 'string', multiple: true },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    flights: { type: 'string', default: '6' },
    readme: { type: 'string' },
  },
});
if (!args.page?.length) {
  console.error('usage: web_bench.mjs --page PAGE.html [--page OTHER.html ...] [--chromium PATH] ' +
                '[--flights N] [--readme README.md]');
  process.exit(2);
}
const kFlights = Number(args.flights);
const kStepMs = 20;
const kSteps = 196;  // the standard shot's flight, as below
const kIdealFlightMs = kSteps * kStepMs;

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const state = (page) => page.evaluate(() => ({ ...trajekton.state }));
const signed = (x, digits) => `${x >= 0 ? '+' : ''}${x.toFixed(digits)}`;

// ---- CPU ----

function processCpuNs(pid) {
  let ns = 0;
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return 0;  // gone meanwhile
  }
  for (const tid of tasks) {
    try {
      ns += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
    } catch {
      // a thread that ended between the listing and the read
    }
  }
  return ns;
}

// Nanoseconds of CPU so far, by kind of process: every renderer and the GPU process.
async function cpuNs(browserCdp) {
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  const sums = { renderer: 0, gpu: 0 };
  for (const p of processInfo) {
    const kind = p.type.toLowerCase();
    if (kind in sums) sums[kind] += processCpuNs(p.id);
  }
  return sums;
}

// Per cent of one core between two readings `ms` apart: renderer, GPU process, both.
function cpuPercent(c0, c1, ms) {
  const pct = (kind) => (100 * (c1[kind] - c0[kind])) / (ms * 1e6);
  return { renderer: pct('renderer'), gpu: pct('gpu'), total: pct('renderer') + pct('gpu') };
}

async function cpuWhileIdle(browserCdp, seconds) {
  const c0 = await cpuNs(browserCdp);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  return cpuPercent(c0, await cpuNs(browserCdp), performance.now() - t0);
}

// CPU over most of a flight that has just begun, while nothing else talks to the browser: the
// polls that find its end cost the renderer time of their own.
async function cpuInFlight(browserCdp) {
  await sleep(200);
  const c0 = await cpuNs(browserCdp);
  const t0 = performance.now();
  await sleep(kIdealFlightMs - 600);
  return cpuPercent(c0, await cpuNs(browserCdp), performance.now() - t0);
}

const cpuText = (c) => `${c.total.toFixed(2)} % (renderer ${c.renderer.toFixed(2)} + GPU ${c.gpu.toFixed(2)})`;

// ---- The floor page: the flight's paints at its deadlines, and nothing else. ----

// Paints the rectangles of step i of `steps` (each a list of x, y, w, h) once the clock reaches
// start + i * stepMs, sleeping in between with timers to each absolute deadline; each paint
// changes the rectangle's pixels, as the shell and the label change the game's.
const kFloorPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>floor</title>
<style>html, body { margin: 0; background: #000; } canvas { display: block; image-rendering: pixelated; }</style>
</head><body><canvas id="screen" width="640" height="480"></canvas><script>
'use strict';
const context = document.getElementById('screen').getContext('2d', { alpha: false });
const image = new ImageData(640, 480);
context.putImageData(image, 0, 0);
window.floor = { done: null };
window.fly = (steps, stepMs) => new Promise((resolve) => {
  const start = performance.now();
  let i = 0;
  const step = () => {
    const colour = 64 + (i * 37) % 192;
    for (const [x, y, w, h] of steps[i]) {
      for (let row = y; row < y + h; row++) {
        image.data.fill(colour, (row * 640 + x) * 4, (row * 640 + x + w) * 4);
      }
      context.putImageData(image, 0, 0, x, y, w, h);
    }
    if (++i === steps.length) {
      resolve(performance.now() - start);
      return;
    }
    setTimeout(step, Math.max(0, Math.ceil(start + i * stepMs - performance.now())));
  };
  step();
});
</script></body></html>
`;

// The floor of a page's start: one canvas, painted once by an inline script.
const kOnePaintPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>one paint</title></head><body>
<canvas id="screen" width="640" height="480"></canvas><script>
'use strict';
document.getElementById('screen').getContext('2d', { alpha: false })
    .putImageData(new ImageData(640, 480), 0, 0);
window.onePaintMs = performance.now();
</script></body></html>
`;

// ---- One page ----

async function keyToPixels(page, cdp, token) {
  const before = await state(page);
  await press(cdp, token);
  await waitInPage(page, (paints) => trajekton.state.paints > paints && trajekton.state.waitingForKey,
                   `a picture after ${token}`, 5000, before.paints);
  const after = await state(page);
  return after.lastPaintMs - after.lastKeyMs;
}

// The navigation to the logo's first paint, in a browser just started with a new profile: no
// cache, no compiled code kept from before.
async function coldNavigationMs(url, workDir) {
  const { browser, cleanup } = await launch(args.chromium, workDir);
  try {
    const { page } = await openPage(browser, url);
    await waitInPage(page, () => trajekton.state.firstPaintMs !== null, 'the logo', 10000);
    return (await state(page)).firstPaintMs;
  } finally {
    await cleanup();
  }
}

// The navigation to the first paint in a new tab of a browser that runs already, the page's and
// the one-paint page's taking turns; for the page, also when its module was compiled.
async function newTabNavigation(browser, url, workDir) {
  const floorFile = path.join(workDir, 'one-paint.html');
  fs.writeFileSync(floorFile, kOnePaintPage);
  const floorUrl = pathToFileURL(floorFile).href;
  const painted = () => (window.trajekton ? trajekton.state.firstPaintMs : window.onePaintMs) ?? null;
  const pageMs = [], compiledMs = [], floorMs = [];
  for (let run = 0; run < 12; run++) {
    for (const [address, into] of [[url, pageMs], [floorUrl, floorMs]]) {
      const tab = await browser.newPage();
      await tab.goto(address);
      await waitInPage(tab, painted, 'the first paint', 10000);
      const times = await tab.evaluate(() => ({
        paint: window.trajekton ? trajekton.state.firstPaintMs : window.onePaintMs,
        compiled: window.trajekton ? trajekton.state.compiledMs : null,
      }));
      await tab.close();
      if (run === 0) continue;  // the first of each warms the browser's caches of the process
      into.push(times.paint);
      if (into === pageMs) compiledMs.push(times.compiled);
    }
  }
  // An older page may not say when its module was compiled.
  const compiled = compiledMs.every((ms) => ms !== null) ? median(compiledMs) : null;
  return { pageMs: median(pageMs), compiledMs: compiled, floorMs: median(floorMs) };
}

async function measurePage(file, workDir) {
  const figures = { file };
  const html = fs.readFileSync(file);
  figures.rawBytes = html.length;
  figures.gzipBytes = zlib.gzipSync(html, { level: 9 }).length;
  const url = pathToFileURL(path.resolve(file)).href;

  const cold = [];
  for (let run = 0; run < 3; run++) cold.push(await coldNavigationMs(url, workDir));
  figures.coldLogoMs = median(cold);
  {
    const tabs = await launch(args.chromium, workDir);
    try {
      figures.newTab = await newTabNavigation(tabs.browser, url, workDir);
    } finally {
      await tabs.cleanup();
    }
  }

  const { browser, cleanup } = await launch(args.chromium, workDir);
  try {
    const browserCdp = await browser.target().createCDPSession();
    const { page, cdp } = await openPage(browser, url);
    const warm = [];
    for (let run = 0; run < 5; run++) {
      if (run > 0) await page.reload();
      await waitInPage(page, () => trajekton.state.firstPaintMs !== null, 'the logo', 5000);
      warm.push((await state(page)).firstPaintMs);
    }
    figures.warmLogoMs = median(warm);

    // The logo stays 3 s, the title 4 s more; the title waits in between.
    await waitInPage(page, () => performance.now() > 3500, 'the title', 5000);
    figures.titleCpu = await cpuWhileIdle(browserCdp, 3);
    await waitInPage(page, () => trajekton.state.waitingForKey, 'the menu', 10000);
    figures.menuCpu = await cpuWhileIdle(browserCdp, 5);
    await press(cdp, 'KeyZ');
    await waitInPage(page, () => trajekton.state.waitingForKey, 'aiming', 10000);
    figures.aimCpu = await cpuWhileIdle(browserCdp, 5);

    const keyMs = [];
    for (let i = 0; i < 30; i++) keyMs.push(await keyToPixels(page, cdp, i % 2 ? 'Numpad2' : 'Numpad8'));
    figures.keyMs = median(keyMs);
    figures.keyWorstMs = Math.max(...keyMs);

    // The standard shot (45 degrees, 20 m/s, 9.81 m/s², 20 ms a step) flies 196 steps and, from
    // where the frozen clock's seed puts the tanks, misses, for either player: Enter to the next
    // player's aiming, flight after flight. The first is watched for what it paints, and not
    // measured; the painting of the others is left alone.
    await page.evaluate(() => {
      window.paintLog = [];
      const paint = trajekton.page.paint;
      window.unwatchPaint = () => { trajekton.page.paint = paint; };
      trajekton.page.paint = function (x, y, w, h) {
        window.paintLog.push([performance.now(), x, y, w, h]);
        return paint.call(this, x, y, w, h);
      };
    });
    // The floor runs in a browser of its own, its flights taking turns with the page's, so that
    // both see the machine alike.
    const floorFile = path.join(workDir, 'floor.html');
    fs.writeFileSync(floorFile, kFloorPage);
    const floorBrowser = await launch(args.chromium, workDir);
    try {
      const floorCdp = await floorBrowser.browser.target().createCDPSession();
      const floorPage = (await floorBrowser.browser.pages())[0];
      await floorPage.goto(pathToFileURL(floorFile).href);

      const flights = [];
      const floorFlights = [];
      let steps = null;
      for (let f = 0; f <= kFlights; f++) {
        if (f === 1) await page.evaluate(() => window.unwatchPaint());
        const before = await state(page);
        await press(cdp, 'Enter');
        const cpu = await cpuInFlight(browserCdp);
        await waitInPage(page, () => trajekton.state.waitingForKey &&
                                     trajekton.state.waitingSinceMs > trajekton.state.lastKeyMs,
                         'the end of the flight', 15000);
        const after = await state(page);
        if (f === 0) {
          // Each paint belongs to the step nearest to it, counted from the first paint: a step
          // whose pixels stayed as they were (the shell above the screen) paints nothing.
          const log = await page.evaluate(() => window.paintLog);
          steps = Array.from({ length: kSteps + 1 }, () => []);
          for (const [ms, ...rect] of log) {
            steps[Math.min(kSteps, Math.round((ms - log[0][0]) / kStepMs))].push(rect);
          }
          const paints = steps.flat();
          figures.flightPaintedPx = paints.reduce((sum, [, , w, h]) => sum + w * h, 0) / paints.length;
          figures.flightPaintsPerStep = paints.length / steps.filter((step) => step.length).length;
          continue;
        }
        flights.push({ ms: after.waitingSinceMs - after.lastKeyMs, cpu });
        const floorFlight = floorPage.evaluate((log, stepMs) => window.fly(log, stepMs), steps, kStepMs);
        const floorCpu = await cpuInFlight(floorCdp);
        floorFlights.push({ ms: await floorFlight, cpu: floorCpu });
      }
      const cpuMedian = (list) => ({
        renderer: median(list.map((f) => f.cpu.renderer)),
        gpu: median(list.map((f) => f.cpu.gpu)),
        total: median(list.map((f) => f.cpu.total)),
      });
      figures.flightMs = median(flights.map((f) => f.ms));
      figures.flightCpu = cpuMedian(flights);
      figures.floorSteps = steps.length - 1;
      figures.floorMs = median(floorFlights.map((f) => f.ms));
      figures.floorCpu = cpuMedian(floorFlights);
      figures.cpuRatio = median(flights.map((f, i) => f.cpu.total / floorFlights[i].cpu.total));
    } finally {
      await floorBrowser.cleanup();
    }
  } finally {
    await cleanup();
  }
  return figures;
}

// ---- Report ----

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
const rows = [
  { what: 'size, raw / gzipped', target: '< 100 KB gzipped', measured: (f) => `${kb(f.rawBytes)} / ${kb(f.gzipBytes)}`, ok: (f) => f.gzipBytes < 100 * 1024 },
  { what: 'navigation to the logo, cold start (median of 3)', target: '', measured: (f) => `${f.coldLogoMs.toFixed(1)} ms`, ok: () => true },
  { what: 'navigation to the logo, reload (median of 5)', target: '< 100 ms', measured: (f) => `${f.warmLogoMs.toFixed(1)} ms`, ok: (f) => f.warmLogoMs < 100 },
  { what: 'navigation to the logo in a new tab: module compiled / logo (median of 11)', target: '', measured: (f) => `${f.newTab.compiledMs?.toFixed(1) ?? '-'} / ${f.newTab.pageMs.toFixed(1)} ms`, ok: () => true },
  { what: 'navigation to the first paint in a new tab, a page of one canvas (median of 11)', target: '(floor)', measured: (f) => `${f.newTab.floorMs.toFixed(1)} ms`, ok: () => true },
  { what: 'navigation to the logo in a new tab, against the one-canvas page', target: '<= 1.25x', measured: (f) => `${(f.newTab.pageMs / f.newTab.floorMs).toFixed(2)}x`, ok: (f) => f.newTab.pageMs <= 1.25 * f.newTab.floorMs },
  { what: 'CPU while the title waits', target: '< 1 % of a core', measured: (f) => cpuText(f.titleCpu), ok: (f) => f.titleCpu.total < 1 },
  { what: 'CPU while idle in the menu', target: '< 1 % of a core', measured: (f) => cpuText(f.menuCpu), ok: (f) => f.menuCpu.total < 1 },
  { what: 'CPU while aiming', target: '< 1 % of a core', measured: (f) => cpuText(f.aimCpu), ok: (f) => f.aimCpu.total < 1 },
  { what: 'key to changed canvas pixels while aiming (median of 30)', target: '< 16 ms', measured: (f) => `${f.keyMs.toFixed(2)} ms (worst ${f.keyWorstMs.toFixed(2)} ms)`, ok: (f) => f.keyMs < 16 },
  { what: 'CPU of a flight at 20 ms a step', target: '', measured: (f) => `${cpuText(f.flightCpu)}, ${f.flightPaintsPerStep.toFixed(1)} paints a step of ${Math.round(f.flightPaintedPx)} px on average`, ok: () => true },
  { what: 'CPU of the floor page doing the same', target: '', measured: (f) => cpuText(f.floorCpu), ok: () => true },
  { what: `flight CPU / floor (median of ${kFlights} flights, each beside a floor's)`, target: '<= 1.10x', measured: (f) => `${f.cpuRatio.toFixed(2)}x`, ok: (f) => f.cpuRatio <= 1.1 },
  { what: `196-step flight at 20 ms a step / ideal ${(kIdealFlightMs / 1000).toFixed(2)} s (median of ${kFlights})`, target: 'within +1 %', measured: (f) => `${(f.flightMs / 1000).toFixed(4)} s (${signed(100 * (f.flightMs / kIdealFlightMs - 1), 2)} %)`, ok: (f) => f.flightMs <= 1.01 * kIdealFlightMs },
  { what: 'the floor page sleeping to the same deadlines', target: '', measured: (f) => `${(f.floorMs / 1000).toFixed(4)} s (${signed(100 * (f.floorMs / (f.floorSteps * kStepMs) - 1), 2)} % of ${f.floorSteps} x 20 ms)`, ok: () => true },
];

function table(all) {
  const lines = [];
  lines.push(`| measure | target | ${all.map((f) => path.basename(f.file)).join(' | ')} |`);
  lines.push(`|---|---|${all.map(() => '---|').join('')}`);
  for (const r of rows) {
    lines.push(`| ${r.what} | ${r.target} | ${all.map((f) => r.measured(f) + (r.ok(f) ? '' : ' **MISSED**')).join(' | ')} |`);
  }
  return lines.join('\n');
}

const kReadmeStart = '<!-- page figures: written by bench/web_bench.mjs --readme -->';
const kReadmeEnd = '<!-- end of page figures -->';

function updateReadme(file, f) {
  const text = fs.readFileSync(file, 'utf8');
  const start = text.indexOf(kReadmeStart);
  const end = text.indexOf(kReadmeEnd);
  if (start < 0 || end < start) throw new Error(`${file} has no page-figures marks`);
  const cpu = (c) => `${c.total.toFixed(1)} %`;
  const figures = [
    `Measured by \`bench/web_bench.mjs\` (\`make bench\`) in headless Chromium ${chromiumVersion} on a ${os.cpus().length}-core ` +
    `${os.cpus()[0].model.trim()}, CPU counted over every thread of the page's renderer process ` +
    `and of the GPU process:`,
    '',
    '| | |',
    '|---|---|',
    `| size | ${kb(f.rawBytes)}, ${kb(f.gzipBytes)} gzipped |`,
    `| navigation to the logo | ${f.coldLogoMs.toFixed(0)} ms from a cold start, ${f.warmLogoMs.toFixed(0)} ms on a reload, ${f.newTab.pageMs.toFixed(1)} ms in a new tab (a page that paints one canvas: ${f.newTab.floorMs.toFixed(1)} ms, ${(f.newTab.pageMs / f.newTab.floorMs).toFixed(2)}x) |`,
    `| CPU while the title waits, idle in the menu, aiming | ${cpu(f.titleCpu)}, ${cpu(f.menuCpu)}, ${cpu(f.aimCpu)} of a core |`,
    `| CPU of a flight at 20 ms a step | ${cpu(f.flightCpu)} of a core; a page that only paints the same rectangles at the same times takes ${cpu(f.floorCpu)} |`,
    `| a 196-step flight at 20 ms a step | ${(f.flightMs / 1000).toFixed(3)} s, ${signed(100 * (f.flightMs / kIdealFlightMs - 1), 2)} % of the ideal 3.92 s (a page sleeping to the same deadlines: ${signed(100 * (f.floorMs / (f.floorSteps * kStepMs) - 1), 2)} %) |`,
  ].join('\n');
  fs.writeFileSync(file, text.slice(0, start + kReadmeStart.length) + '\n' + figures + '\n' +
                         text.slice(end));
  console.log(`\nThe page figures in ${file} are the first page's of this run.`);
}

let chromiumVersion = '';

async function main() {
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'trajekton-web-bench-'));
  try {
    {
      const { browser, cleanup } = await launch(args.chromium, workDir);
      chromiumVersion = (await browser.version()).replace(/^(Headless)?Chrome\//, '');
      await cleanup();
    }
    const all = [];
    for (const file of args.page) {
      console.log(`Measuring ${file} in Chromium ${chromiumVersion} (headless) ...`);
      all.push(await measurePage(file, workDir));
    }
    console.log('\n' + table(all));
    if (args.readme) updateReadme(args.readme, all[0]);
    process.exitCode = rows.every((r) => r.ok(all[0])) ? 0 : 3;
  } finally {
    fs.rmSync(workDir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
