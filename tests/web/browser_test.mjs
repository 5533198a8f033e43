// SPDX-License-Identifier: GPL-2.0-or-later
// One browser test: the page in Debian's Chromium (headless), real key events through the DevTools
// protocol, the canvas read back at every screen the program waits on and compared pixel for pixel
// with what the headless backend presents for the same keys (expected_frames).
//
// node browser_test.mjs --scenario NAME --page trajekton.html --expected-frames PATH
//                       --chromium PATH --work DIR

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { kScreenTimeoutMs, launch, openPage, press, serve, sleep, waitInPage } from './browser.mjs';

const { values: args } = parseArgs({
  options: {
    scenario: { type: 'string' },
    page: { type: 'string' },
    'expected-frames': { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    work: { type: 'string' },
  },
});

const kWidth = 640;
const kHeight = 480;

// The canvas as colour indices, hashed in the page (FNV-1a); 255 for a colour not in the palette.
function canvasIndices(wantAll) {
  const palette = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                   0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];
  const index = new Map(palette.map((rgb, i) => [rgb, i]));
  const canvas = document.getElementById('screen');
  const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const out = new Uint8Array(rgba.length / 4);
  let hash = 0x811c9dc5;
  for (let i = 0; i < out.length; i++) {
    const rgb = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    const v = index.get(rgb) ?? 255;
    out[i] = v;
    hash = Math.imul(hash ^ v, 16777619) >>> 0;
  }
  if (!wantAll) return hash;
  let binary = '';
  for (let i = 0; i < out.length; i += 0x8000) {
    binary += String.fromCharCode(...out.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

function fnv(bytes) {
  let hash = 0x811c9dc5;
  for (const v of bytes) hash = Math.imul(hash ^ v, 16777619) >>> 0;
  return hash;
}

function difference(actual, expected) {
  let pixels = 0;
  let box = [kWidth, kHeight, -1, -1];
  for (let i = 0; i < actual.length; i++) {
    if (actual[i] === expected[i]) continue;
    pixels++;
    const x = i % kWidth;
    const y = Math.floor(i / kWidth);
    box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
  }
  return { pixels, box };
}

class Session {
  constructor(page, cdp, messages, expectedDir) {
    Object.assign(this, { page, cdp, messages, expectedDir });
  }

  state() { return this.page.evaluate(() => ({ ...trajekton.state })); }

  press(token) { return press(this.cdp, token); }

  // Each key once the program waits for the next, as a player types: the keyboard buffer never
  // overflows, and the program sees them in the same order as the headless one. What the last
  // one leads to is for expectScreen to see, timed screens included.
  async type(tokens) {
    for (const [i, token] of tokens.entries()) {
      if (i > 0) {
        await waitInPage(this.page,
                         () => trajekton.state.waitingForKey || !trajekton.state.running,
                         `the program to take ${tokens[i - 1]}`);
      }
      await this.press(token);
    }
  }

  // Waits until the canvas shows `file` of the expected pictures (and, for `waiting`, the program
  // waits for a key); on a time-out says how far the canvas is from it.
  async expectScreen(file, what, { waiting = false } = {}) {
    const expected = fs.readFileSync(path.join(this.expectedDir, file));
    assert.equal(expected.length, kWidth * kHeight);
    const want = fnv(expected);
    const start = Date.now();
    let lastHash = null;
    let closest = null;  // of the pictures seen while waiting, the one nearest to the expected
    while (Date.now() - start < kScreenTimeoutMs) {
      const hash = await this.page.evaluate(canvasIndices, false);
      if (hash === want && (!waiting || (await this.state()).waitingForKey)) return;
      if (hash !== lastHash && hash !== want) {
        const actual = Buffer.from(await this.page.evaluate(canvasIndices, true), 'base64');
        const d = difference(actual, expected);
        if (!closest || d.pixels < closest.pixels) closest = { ...d, actual };
        lastHash = hash;
      }
      await sleep(20);
    }
    const { pixels: differ, box, actual } = closest ?? {
      ...difference(expected, expected), actual: expected, pixels: 0 };
    const actualFile = path.join(this.expectedDir, `actual-${file}`);
    fs.writeFileSync(actualFile, actual);
    assert.fail(`${what}: the canvas never matched ${file}: ${differ} pixels differ within ` +
                `(${box.join(', ')}) on the nearest picture shown, kept in ${actualFile}. State: ` +
                `${JSON.stringify(await this.state())}; console: ${this.messages.join(' | ')}`);
  }
}

// ---- Scenarios: steps are key segments (typed in the browser and given to expected_frames) or
// checks that only the browser makes, run while the program waits for a key. ----

const repeat = (token, times) => Array(times).fill(token);

async function noScrollingAndFocus(s) {
  // Make the page scrollable to prove that the keys could scroll it and do not.
  await s.page.evaluate(() => {
    for (const e of [document.documentElement, document.body]) {
      e.style.overflow = 'auto';
      e.style.height = 'auto';
    }
    const filler = document.createElement('div');
    filler.style.height = '5000px';
    filler.id = 'filler';
    document.body.append(filler);
    window.scrollTo(0, 40);
  });
  assert.equal(await s.page.evaluate(() => window.scrollY), 40, 'the test page cannot scroll');
  await s.page.evaluate(() => window.scrollTo(0, 0));
}

async function scrolledNowhere(s) {
  const where = await s.page.evaluate(() => [window.scrollX, window.scrollY,
                                             document.activeElement?.id]);
  assert.deepEqual(where, [0, 0, 'screen'], 'game keys scrolled the page or moved the focus');
  await s.page.evaluate(() => document.getElementById('filler').remove());
}

async function fullscreenAndBack(s) {
  await s.press('F11');
  await waitInPage(s.page, () => document.fullscreenElement?.id === 'screen', 'fullscreen');
  // Whole-number scale in the middle of the screen: the padding leaves exactly 640s x 480s (once
  // the page has seen the change).
  await waitInPage(s.page, () => {
    const c = document.getElementById('screen');
    const st = getComputedStyle(c);
    const w = c.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight);
    const h = c.clientHeight - parseFloat(st.paddingTop) - parseFloat(st.paddingBottom);
    return w % 640 === 0 && w / 640 === h / 480 && w > 0;
  }, 'a whole-number scale in fullscreen', 5000);
  await s.press('F11');
  await waitInPage(s.page, () => !document.fullscreenElement, 'the end of fullscreen');
}

async function screenshotDownload(s, downloads) {
  fs.rmSync(downloads, { recursive: true, force: true });
  fs.mkdirSync(downloads, { recursive: true });
  await s.cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await s.press('PrintScreen');
  const file = path.join(downloads, 'trajekton-20260101-120000.png');
  const start = Date.now();
  while (!fs.existsSync(file) && Date.now() - start < 5000) await sleep(50);
  assert.ok(fs.existsSync(file), `no ${path.basename(file)} in ${fs.readdirSync(downloads)}`);
  const png = fs.readFileSync(file);
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 480]);
}

async function consoleLine(s) {
  assert.equal(await s.page.evaluate(() => document.getElementById('console').value),
               'Error at positon: 1\n');
  assert.ok(s.messages.includes('Error at positon: 1'), `console: ${s.messages.join(' | ')}`);
}

const scenarios = {
  // From disk: logo, title, menu, information screen, back, K ends with 0; the button plays
  // again from the logo, and keys reach the new program without a click.
  start_up_info_end_restart: {
    url: 'file',
    steps: [['KeyI'], ['Space'], ['KeyK']],
    exitCode: 0,
    async after(s, manifest) {
      const end = await s.page.evaluate(() => [
        document.getElementById('end').hidden,
        document.getElementById('exit-text').textContent,
        document.getElementById('screen').classList.contains('ended')]);
      assert.deepEqual(end, [false, 'Program skončil s kódem 0.', true]);
      await s.page.click('#again');
      for (const entry of manifest.slice(0, 4)) {
        await s.expectScreen(entry.file, `after the restart, ${entry.kind} ${entry.file}`,
                             { waiting: entry.kind === 'key' });
        if (entry === manifest[2]) await s.type(['KeyI']);
      }
      assert.equal((await s.state()).runs, 2);
    },
  },
  // Over HTTP: the delay field emptied (a typo rubbed out): 0 and the console line; the trace
  // kept, two shots that miss
  // aimed with the keypad (Num Lock on, a key held for its repeats), then the keypad's Left (Num Lock off) out of the match, and the
  // Left arrow out of the menu.
  menu_edits_and_traced_flight: {
    url: 'http',
    steps: [
      ['KeyR'], ['Digit5', 'Backspace', 'Enter'], consoleLine, ['KeyS'], ['KeyZ'],
      ['Numpad8', ...repeat('Repeat+Numpad8', 4), ...repeat('Numpad9', 40), 'Enter'],
      [...repeat('Numpad2', 20), ...repeat('Numpad9', 35), 'NumpadEnter'],
      ['Numpad4:ArrowLeft'], ['ArrowLeft'],
    ],
    exitCode: 0,
  },
  // A shot straight up comes down on its own tank: the banner, then the menu; Ctrl+Break ends
  // with 255. The query string seats the computer as player 2, whose turn never comes here, so
  // every frame is the game's own.
  banner_and_break: {
    url: 'http',
    query: '?computer=2&level=3',
    steps: [['KeyR', 'Digit0', 'Enter'], ['KeyZ'], [...repeat('Numpad8', 45), 'Enter'],
            ['Ctrl+Pause']],
    exitCode: 255,
    async before(s) {
      assert.deepEqual(await s.page.evaluate(() => trajekton.programOptions(location.search)),
                       ['--computer', '2', '--level', '3']);
    },
  },
  // In German from the address: the logo, the title, the menu, the information screen, the trace
  // kept, a match to a hit with its banner, K: every screen as the headless backend draws it
  // with --lang de, and the page's words around it German.
  german_from_the_address: {
    url: 'http',
    query: '?lang=de',
    lang: 'de',
    steps: [['KeyI'], ['Space'], ['KeyS'], ['KeyZ'],
            [...repeat('Numpad4', 20), 'Enter'], [...repeat('Numpad2', 45), 'Enter'], ['KeyK']],
    exitCode: 0,
    async before(s) {
      assert.deepEqual(await s.page.evaluate(() => trajekton.programOptions(location.search)),
                       ['--lang', 'de']);
    },
    // The page's own words are German too.
    async after(s) {
      const words = await s.page.evaluate(() => [
        document.documentElement.lang,
        document.getElementById('exit-text').textContent,
        document.getElementById('again').textContent,
        document.getElementById('console').placeholder]);
      assert.deepEqual(words, ['de', 'Das Programm endete mit dem Code 0.', 'Nochmal spielen',
                               'Konsole']);
    },
  },
  // Keys the game takes never scroll the page or move the focus; fullscreen and the screenshot
  // keys; Ctrl+ScrollLock, the laptop's Break.
  keys_stay_in_the_page: {
    url: 'file',
    steps: [noScrollingAndFocus, ['Space', 'PageDown', 'End', 'ArrowUp', 'Tab'], scrolledNowhere,
            fullscreenAndBack, screenshotDownload, ['Ctrl+ScrollLock']],
    exitCode: 255,
  },
};

// ---- Running one. ----

async function main() {
  const scenario = scenarios[args.scenario];
  assert.ok(scenario, `no scenario ${args.scenario}`);
  assert.ok(fs.existsSync(args.page), `no page at ${args.page}: build it with make web`);
  const expectedDir = path.join(args.work, 'expected');
  fs.rmSync(args.work, { recursive: true, force: true });
  fs.mkdirSync(expectedDir, { recursive: true });
  const segments = scenario.steps.filter(Array.isArray);
  const language = scenario.lang ? ['--lang', scenario.lang] : [];
  execFileSync(args['expected-frames'],
               [...language, expectedDir, ...segments.map((k) => k.join(','))],
               { stdio: 'inherit' });
  const manifest = fs.readFileSync(path.join(expectedDir, 'manifest.txt'), 'utf8').trim()
      .split('\n').map((line) => { const [kind, file] = line.split(' '); return { kind, file }; });
  const exit = manifest.pop();
  assert.equal(exit.kind, 'exit');
  assert.equal(Number(exit.file), scenario.exitCode, 'the headless run ended otherwise');

  const server = scenario.url === 'http' ? await serve(args.page) : null;
  const url = (server ? `http://127.0.0.1:${server.address().port}/trajekton.html`
                      : pathToFileURL(path.resolve(args.page)).href) + (scenario.query ?? '');
  const { browser, cleanup, downloads } = await launch(args.chromium, args.work);
  try {
    const { page, cdp, messages } = await openPage(browser, url);
    const s = new Session(page, cdp, messages, expectedDir);
    if (scenario.before) await scenario.before(s);
    const steps = [...scenario.steps];
    for (const entry of manifest) {
      const what = `${args.scenario}: ${entry.kind} ${entry.file}`;
      if (entry.kind === 'final') {
        await waitInPage(page, () => !trajekton.state.running, 'the end of the program');
        assert.equal((await s.state()).exitCode, scenario.exitCode);
      }
      await s.expectScreen(entry.file, what, { waiting: entry.kind === 'key' });
      if (entry.kind !== 'key') continue;
      while (typeof steps[0] === 'function') await steps.shift()(s, downloads);
      if (steps.length) await s.type(steps.shift());
    }
    assert.equal(steps.length, 0, 'steps left over');
    if (scenario.after) await scenario.after(s, manifest);
    const errors = messages.filter((m) => m.startsWith('page error'));
    assert.deepEqual(errors, []);
    console.log(`${args.scenario}: ${manifest.length} screens matched pixel for pixel`);
  } finally {
    await cleanup();
    server?.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
