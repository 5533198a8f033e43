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

import {
  freezeClock, kScreenTimeoutMs, launch, openPage, press, serve, sleep, waitForWords,
  waitInPage,
} from './browser.mjs';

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

// The key value an on-screen key types, as the keyboard's key of the same DOM code gives it.
function padKeyValue(code) {
  const named = { Backspace: 'Backspace', Enter: 'Enter', NumpadEnter: 'Enter', Space: ' ' };
  return named[code] ?? /^(?:Key|Digit|Numpad)(.)$/.exec(code)[1].toLowerCase();
}

// A scripted gamepad's button on the standard layout for the key it types. A token
// 'Hold+CODE' keeps the button held; 'Replug+CODE' pulls the pad and plugs in a new one with the
// button already pressed, which types it (a pulled pad lets go of what it held), then lets go.
const kPadButtons = {
  Numpad8: 12, Numpad2: 13, Numpad4: 14, Numpad6: 15, Numpad7: 4, Numpad9: 5, Numpad1: 6,
  Numpad3: 7, NumpadEnter: 0, Enter: 0, KeyZ: 9, KeyK: 8, KeyS: 2, KeyI: 3,
};
const padCode = (token) => token.replace(/^(?:Hold|Replug)\+/, '');

// navigator.getGamepads() as the test scripts it: pads in window.testPads.
async function scriptGamepads(page) {
  await page.evaluate(() => {
    window.testPads = [];
    navigator.getGamepads = () => window.testPads;
    window.plugTestPad = (pressed = []) => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      for (const b of pressed) Object.assign(buttons[b], { pressed: true, value: 1 });
      window.testPads[0] = { index: 0, id: 'Test pad (STANDARD GAMEPAD Vendor: 1234)',
                             connected: true, mapping: 'standard',
                             buttons, axes: [0, 0, 0, 0] };
      window.dispatchEvent(new Event('gamepadconnected'));
    };
    window.pullTestPad = () => {
      const event = new Event('gamepaddisconnected');
      event.gamepad = window.testPads[0];
      window.testPads[0] = null;
      window.dispatchEvent(event);
    };
  });
}

class Session {
  // `input`: 'keys' (the keyboard, through the DevTools protocol), 'tap' (touches on the page's
  // on-screen keys), 'click' (the mouse on them) or 'gamepad' (a scripted pad).
  constructor(page, cdp, messages, expectedDir, input) {
    Object.assign(this, { page, cdp, messages, expectedDir, input });
  }

  state() { return this.page.evaluate(() => ({ ...trajekton.state })); }

  // One press of the scripted pad, done once the page has typed its key and, unless held, has
  // read the pad again with the button let go.
  async padPress(token) {
    const button = kPadButtons[padCode(token)];
    assert.ok(button !== undefined, `no pad button types ${token}`);
    const typed = (await this.state()).gamepadKeys;
    await this.page.evaluate((b, replug) => {
      if (replug) {
        window.pullTestPad();
        window.plugTestPad([b]);
      } else {
        Object.assign(window.testPads[0].buttons[b], { pressed: true, value: 1 });
      }
    }, button, token.startsWith('Replug+'));
    await waitInPage(this.page, (n) => trajekton.state.gamepadKeys > n, `the pad's ${token}`,
                     undefined, typed);
    if (token.startsWith('Hold+')) return;
    const reads = await this.page.evaluate((b) => {
      Object.assign(window.testPads[0].buttons[b], { pressed: false, value: 0 });
      return trajekton.state.gamepadReads;
    }, button);
    await waitInPage(this.page, (n) => trajekton.state.gamepadReads > n, 'the pad read again',
                     undefined, reads);
  }

  async press(token) {
    if (this.input === 'keys') return press(this.cdp, token);
    if (this.input === 'gamepad') return this.padPress(token);
    const button = await this.page.$(`#pad button[data-code="${token}"]`);
    assert.ok(button, `no on-screen key ${token} among the ${(await this.state()).keys} keys`);
    assert.equal(await button.evaluate((b) => b.dataset.key), padKeyValue(token));
    const box = await button.boundingBox();
    const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
    if (this.input === 'tap') {
      await this.page.touchscreen.tap(x, y);
    } else {
      await this.page.mouse.click(x, y);
    }
  }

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
    const actualFile = path.join(this.expectedDir, `actual-${file.replaceAll('/', '-')}`);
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
  assert.deepEqual(await s.page.evaluate(() => {
    const notice = document.getElementById('console');
    return [notice.textContent, notice.hidden, notice.getClientRects().length > 0];
  }), ['Error at positon: 1\n', false, true]);
  assert.ok(s.messages.includes('Error at positon: 1'), `console: ${s.messages.join(' | ')}`);
}

// The page at a size: nothing scrolled or zoomed, the page no taller than the window, the whole
// picture and every on-screen key inside it, each key at least 40 px each way and clear of the
// picture; the picture laid out as `layout` says ('desk' at its own size, whole-number scaled;
// 'stack' as wide as the window; 'flank' as high as it; `picture` its size in CSS pixels where
// given) on whole pixels of the screen, `keys` of them shown.
function fitsTheWindow(layout, { keys = true, picture = null } = {}) {
  return async (s) => {
    const m = await s.page.evaluate(() => {
      const box = (e) => {
        const r = e.getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      };
      const canvas = document.getElementById('screen');
      const shown = [...document.querySelectorAll('#pad button')].filter((b) =>
        b.getClientRects().length > 0 && getComputedStyle(b).visibility === 'visible');
      return { width: innerWidth, height: innerHeight, scroll: [scrollX, scrollY],
               scale: visualViewport.scale, pageHeight: document.documentElement.scrollHeight,
               canvas: box(canvas), smooth: canvas.classList.contains('smooth'),
               pixelRatio: devicePixelRatio, touch: matchMedia('(pointer: coarse)').matches,
               layout: trajekton.state.layout, keys: shown.map((b) => ({ code: b.dataset.code, ...box(b) })) };
    });
    const where = `${m.width}x${m.height}`;
    assert.deepEqual([...m.scroll, m.scale], [0, 0, 1], `${where}: scrolled or zoomed`);
    assert.ok(m.pageHeight <= m.height, `${where}: the page is ${m.pageHeight} px high`);
    assert.equal(m.layout, layout, where);
    const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= m.width && b.bottom <= m.height;
    const c = m.canvas;
    assert.ok(inside(c), `${where}: the picture at ${JSON.stringify(c)}`);
    const [w, h] = [c.right - c.left, c.bottom - c.top];
    assert.ok(Math.abs(w * 3 - h * 4) < 4, `${where}: the picture is ${w}x${h}`);
    if (layout === 'desk') {
      assert.ok(w % 640 === 0 && w >= 640 && !m.smooth, `${where}: ${w} px wide, not a whole scale`);
    } else if (layout === 'stack' && !m.touch) {
      assert.equal(w, Math.min(m.width, 640 * Math.max(1, Math.floor(m.width / 640))), where);
    } else if (layout === 'stack') {
      assert.ok(m.width - w < 1 || m.height - m.pageHeight < 1, `${where}: ${w} px wide`);
    } else {
      // As high as the window, or as wide as leaves the keys their columns beside it.
      assert.ok(Math.abs(h - m.height) < 1 || Math.abs(m.width - w - 2 * 132) < 1,
                `${where}: the picture is ${w}x${h}`);
    }
    if (picture) assert.deepEqual([w, h], picture, `${where}: the picture's size`);
    assert.equal(m.smooth, w * m.pixelRatio < 640, `${where}: a picture ${w} px wide drawn ` +
                 (m.smooth ? 'smoothly' : 'pixelated'));
    // Between the screen's pixels the picture would be resampled for every frame shown.
    // A layout places boxes in 1/64 of a CSS pixel, so at a device scale factor such as 1.25 a
    // device pixel's edge may lie up to that far from where a box can be.
    const onPixels = (v) => Math.abs(v * m.pixelRatio - Math.round(v * m.pixelRatio)) <
                            Math.max(0.01, m.pixelRatio / 64 + 1e-6);
    assert.ok(onPixels(c.left) && onPixels(c.top), `${where}: the picture at ${c.left}, ${c.top}`);
    assert.ok(keys ? m.keys.length >= 10 : m.keys.length === 0,
              `${where}: ${m.keys.length} on-screen keys shown`);
    for (const k of m.keys) {
      assert.ok(inside(k), `${where}: key ${k.code} at ${JSON.stringify(k)}`);
      assert.ok(k.right - k.left >= 40 && k.bottom - k.top >= 40, `${where}: key ${k.code} is small`);
      const apart = k.right <= c.left || k.left >= c.right || k.bottom <= c.top || k.top >= c.bottom;
      assert.ok(apart, `${where}: key ${k.code} covers the picture`);
    }
  };
}

// Screens and machines of every kind, each the page opened afresh: the window's size, its device
// pixels, its fonts (the machine's own, or larger ones of another family); the layout and the
// picture's size expected, with the pad shown or not. Opening the choices and the help, or
// closing them, never changes the picture's size.
const kLargerFonts = 'body, button, select { font-family: "DejaVu Serif", serif !important; ' +
                     'font-size: 19px !important; }';
const kLayouts = [
  { viewport: { width: 1920, height: 1080 }, layout: 'desk', picture: [1280, 960] },
  { viewport: { width: 1920, height: 1080, deviceScaleFactor: 2 }, layout: 'desk', picture: [1280, 960] },
  { viewport: { width: 1400, height: 1300 }, layout: 'desk', picture: [1280, 960] },
  { viewport: { width: 1400, height: 1300 }, pad: true, layout: 'desk', picture: [1280, 960] },
  { viewport: { width: 1400, height: 1300 }, fonts: kLargerFonts, pad: true, layout: 'desk',
    picture: [1280, 960] },
  { viewport: { width: 1366, height: 768 }, layout: 'desk', picture: [640, 480] },
  { viewport: { width: 1366, height: 768 }, pad: true, layout: 'desk', picture: [640, 480] },
  { viewport: { width: 1366, height: 768, deviceScaleFactor: 1.25 }, pad: true, layout: 'desk',
    picture: [640, 480] },
  { viewport: { width: 1366, height: 768 }, fonts: kLargerFonts, layout: 'desk', picture: [640, 480] },
  { viewport: { width: 1280, height: 720, deviceScaleFactor: 1.5 }, layout: 'desk',
    picture: [640, 480] },
  { viewport: { width: 900, height: 700 }, layout: 'stack', picture: [640, 480] },
  { viewport: { width: 768, height: 1024, isMobile: true, hasTouch: true }, pad: true,
    layout: 'stack', picture: [768, 576] },
  { viewport: { width: 1024, height: 768, isMobile: true, hasTouch: true }, pad: true,
    layout: 'flank', picture: [760, 570] },
  { viewport: { width: 412, height: 915, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true },
    fonts: kLargerFonts, pad: true, layout: 'stack' },
];

async function layoutsOfEveryKind(s) {
  const browser = s.page.browser();
  for (const { viewport, fonts, pad = false, layout, picture } of kLayouts) {
    const page = await browser.newPage();
    try {
      await page.setViewport(viewport);
      if (fonts) {
        await page.evaluateOnNewDocument((css) => {
          document.addEventListener('DOMContentLoaded', () => {
            const style = document.createElement('style');
            style.textContent = css;
            document.head.append(style);
          });
        }, fonts);
      }
      await page.goto(s.page.url());
      await waitForWords(page);
      await waitInPage(page, () => trajekton.state.running, 'the program to start');
      const shown = await page.$eval('#pad-toggle', (b) => b.getAttribute('aria-pressed') === 'true');
      if (shown !== pad) await page.click('#pad-toggle');
      const what = `${viewport.width}x${viewport.height}` +
                   `${viewport.deviceScaleFactor ? ' at ' + viewport.deviceScaleFactor : ''}` +
                   `${fonts ? ' in larger fonts' : ''}${pad ? ' with the pad' : ''}`;
      const check = fitsTheWindow(layout, { keys: pad, picture });
      const size = () => page.$eval('#screen', (c) => [c.clientWidth, c.clientHeight]);
      await check({ page }).catch((e) => assert.fail(`${what}: ${e.message}`));
      const before = await size();
      for (let i = 0; i < 2; i++) {
        await page.click('#panel-toggle');
        assert.deepEqual(await size(), before, `${what}: the panel toggled changed the picture`);
        // Under a phone's picture the panel covers the pad while open.
        if (i === 1 || layout === 'desk') {
          await check({ page }).catch((e) => assert.fail(`${what}, the panel toggled: ${e.message}`));
        }
      }
    } finally {
      await page.close();
    }
  }
}

// Whose turn the page says it is.
function turnShows(text, seat) {
  return async (s) => {
    const turn = await s.page.evaluate(() => {
      const t = document.getElementById('turn');
      return [t.textContent, t.dataset.seat ?? null];
    });
    assert.deepEqual(turn, [text, seat === null ? null : String(seat)]);
  };
}

// The aim beside whose turn it is, in the page's words: its figures, its type's size, and whether
// it lies wholly inside the window.
async function aimShown(s) {
  const hud = await s.page.evaluate(() => {
    const e = document.getElementById('hud');
    const r = e.getBoundingClientRect();
    return { text: [...e.children].map((f) => f.textContent).join(' | '),
             fontPx: parseFloat(getComputedStyle(e).fontSize),
             inside: r.width > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth &&
                     r.bottom <= innerHeight && e.scrollWidth <= e.clientWidth };
  });
  const m = /^úhel (-?\d+)° \| rychlost (\d+\.\d)\u00a0m\/s \| palivo (\d+)$/.exec(hud.text);
  assert.ok(m, `the aim shown as "${hud.text}"`);
  assert.ok(hud.fontPx >= 14 && hud.inside, `the aim in ${hud.fontPx} px type, inside: ${hud.inside}`);
  return { angle: Number(m[1]), speed: m[2], fuel: Number(m[3]) };
}

// The aim shown before a key that raises the angle a degree, and after it: the angle shown one
// degree higher, the other figures as they were.
async function aimBefore(s) {
  s.aimBefore = await aimShown(s);
}

async function aimRaised(s) {
  assert.deepEqual(await aimShown(s), { ...s.aimBefore, angle: s.aimBefore.angle + 1 });
}

// While the computer aims, the pad's keys are disabled and a key activated anyway types nothing;
// in the other player's turn they are back. The computer is player 1 here, on a page of its own,
// and each of its waits is looked at as it comes (a change beside the picture: the keys, whose
// turn, the aim).
async function computerAimsAlone(s) {
  const page = await s.page.browser().newPage();
  try {
    await page.setViewport({ width: 1366, height: 768 });
    // The same game every time: one where the computer's first shot misses, so player 2's turn
    // comes (a beginner's guess can hit at once on some grounds).
    await freezeClock(page);
    await page.goto(s.page.url().replace(/\?.*$/, '') + '?computer=1&level=1');
    await waitForWords(page);
    await waitInPage(page, () => trajekton.state.running, 'the program to start');
    await page.click('#pad-toggle');
    await page.evaluate(() => {
      window.seen = [];
      new MutationObserver(() => {
        const { seat, othersTurn, padKeys } = trajekton.state;
        const keys = [...document.querySelectorAll('#pad button')];
        if (trajekton.state.keys !== 'match' || !seat) return;
        keys.find((b) => b.dataset.code === 'NumpadEnter').click();  // a keyboard's activation
        window.seen.push({ seat, othersTurn, disabled: keys.every((b) => b.disabled),
                           enabled: keys.every((b) => !b.disabled),
                           typed: trajekton.state.padKeys - padKeys });
      }).observe(document.getElementById('side'),
                 { subtree: true, childList: true, characterData: true, attributes: true,
                   attributeFilter: ['disabled', 'data-seat'] });
    });
    const start = Date.now();
    while (!(await page.evaluate(() => trajekton.state.keys === 'match'))) {
      assert.ok(Date.now() - start < kScreenTimeoutMs, 'the match never began');
      if (await page.evaluate(() => trajekton.state.waitingForKey)) {
        await page.click('#pad button[data-code="KeyZ"]');
      }
      await sleep(20);
    }
    await waitInPage(page, () => window.seen.some((v) => v.seat === 2), 'player 2\'s turn',
                     4 * kScreenTimeoutMs);
    const seen = await page.evaluate(() => window.seen);
    const computers = seen.filter((v) => v.seat === 1);
    assert.ok(computers.length > 0 && computers.every((v) => v.othersTurn && v.disabled && v.typed === 0),
              `the computer's turn: ${JSON.stringify(computers)}`);
    const player2 = seen.find((v) => v.seat === 2);
    assert.ok(!player2.othersTurn && player2.enabled && player2.typed === 1,
              `player 2's turn: ${JSON.stringify(player2)}`);
  } finally {
    await page.close();
  }
}

// The help opens with the goal and a turn, in three lines, before any key; by touch the
// on-screen keys come next and the keyboard's Num Lock not at all, with a mouse the key lists
// next and Num Lock after them.
function helpTeaches(touch) {
  return async (s) => {
    const help = await s.page.evaluate(() => [...document.getElementById('help').children].map(
        (e) => ({ tag: e.localName, cls: e.className, text: e.textContent,
                  lines: e.querySelectorAll('br').length + 1 })));
    assert.deepEqual([help[0].cls, help[0].lines], ['goal', 3], JSON.stringify(help[0]));
    assert.ok(!/Num Lock|F11|PrintScreen/.test(help[0].text), help[0].text);
    const headings = help.filter((e) => e.tag === 'h2').map((e) => e.text);
    const numLock = help.findIndex((e) => e.text.includes('Num Lock'));
    if (touch) {
      assert.deepEqual(headings, ['Na dotykové obrazovce', 'Klávesy']);
      assert.equal(numLock, -1, 'Num Lock in the help of a touch screen');
    } else {
      assert.deepEqual(headings, ['Klávesy', 'Na dotykové obrazovce']);
      assert.ok(numLock > help.findIndex((e) => e.text === 'Klávesy'), 'Num Lock before the keys');
    }
  };
}

// Without ?lang= the page and the game take the first of the browser's languages they have, else
// Czech; a guest's game still takes its host's; a language asked for that is not there is said so,
// with those that are. Each on a page of its own, its browser's languages as given.
const kBrowserLanguages = [
  { languages: ['fr-CA', 'de-AT', 'en'], query: '', lang: 'de', options: ['--lang', 'de'] },
  { languages: ['en-GB'], query: '?computer=2', lang: 'en',
    options: ['--computer', '2', '--lang', 'en'] },
  { languages: ['fr', 'it'], query: '', lang: 'cs', options: [] },
  { languages: ['sk'], query: '?join=ws://127.0.0.1:9/', lang: 'sk', options: ['--join', 'ws://127.0.0.1:9/'] },
  { languages: ['de'], query: '?lang=fr', lang: 'de', options: ['--lang', 'fr'],
    note: 'Die Sprache „Französisch“ gibt es hier nicht; es gibt: čeština, Deutsch, English, slovenčina' },
  { languages: ['cs'], query: '?lang=fr', lang: 'cs', options: ['--lang', 'fr'],
    note: 'Jazyk „francouzština“ tu není; jsou tyto: čeština, Deutsch, English, slovenčina' },
];

async function languagesOfTheBrowser(s) {
  for (const { languages, query, lang, options, note = null } of kBrowserLanguages) {
    const page = await s.page.browser().newPage();
    try {
      await page.evaluateOnNewDocument((list) => {
        Object.defineProperty(navigator, 'languages', { get: () => list });
        Object.defineProperty(navigator, 'language', { get: () => list[0] });
      }, languages);
      await page.goto(s.page.url().replace(/\?.*$/, '') + query);
      await waitForWords(page);
      const seen = await page.evaluate(() => {
        const n = document.getElementById('lang-note');
        return { lang: document.documentElement.lang,
                 options: trajekton.programOptions(location.search),
                 note: n.hidden ? null : n.textContent };
      });
      assert.deepEqual(seen, { lang, options, note }, `${languages} ${query}`);
    } finally {
      await page.close();
    }
  }
}

// Only the on-screen keys typed: the page saw no key event at all.
async function countKeyEvents(s) {
  await s.page.evaluate(() => {
    window.keyEventsSeen = 0;
    for (const type of ['keydown', 'keyup']) {
      document.addEventListener(type, () => window.keyEventsSeen++, true);
    }
    // A tap on a loaded machine may last long; here each tap is one keystroke.
    trajekton.repeat.delayMs = 1e9;
  });
}

async function noKeyEventsSeen(s) {
  assert.equal(await s.page.evaluate(() => window.keyEventsSeen), 0);
}

async function showThePadByClick(s) {
  await s.page.click('#pad-toggle');
  assert.equal(await s.page.$eval('#pad-toggle', (b) => b.getAttribute('aria-pressed')), 'true');
}

// Tab goes from the picture through every control, each with a focus ring that shows, and
// Shift+Tab comes back to the picture, where the keys play again.
async function tabOrder(s) {
  const focused = () => s.page.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    return [e.id, style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2];
  });
  assert.deepEqual(await focused(), ['screen', false]);
  const order = ['panel-toggle', 'pad-toggle', 'full', 'opponent', 'language', 'shot'];
  for (const id of order) {
    await press(s.cdp, 'Tab');
    assert.deepEqual(await focused(), [id, true], `Tab to ${id}`);
  }
  for (const _ of order) await press(s.cdp, 'Shift+Tab');
  assert.equal((await focused())[0], 'screen');
  // Reached by the keyboard, the picture shows its ring, bright on the page's black.
  assert.equal(await s.page.$eval('#screen', (c) => getComputedStyle(c).boxShadow),
               'rgb(255, 255, 85) 0px 0px 0px 3px');
}

async function numLockHint(s, shown) {
  const hint = await s.page.$eval('#hint', (e) => [e.hidden, e.textContent]);
  assert.deepEqual(hint, [!shown, 'Num Lock je vypnutý: klávesnice posílá šipky; 4 opouští zápas.']);
}

// A fresh program from the logo after a choice in the page's controls, with the address saying
// what was chosen.
async function restartedWith(s, manifest, runs, query, options) {
  await waitInPage(s.page, (n) => trajekton.state.runs === n && trajekton.state.running,
                   `program number ${runs}`, kScreenTimeoutMs, runs);
  assert.equal(await s.page.evaluate(() => location.search), query);
  assert.deepEqual(await s.page.evaluate(() => trajekton.programOptions(location.search)), options);
  assert.equal(await s.page.$eval('#end', (e) => e.hidden), true, 'the end of the last one shows');
  await s.expectScreen(manifest[0].file, `the logo of program ${runs}`);
}

// The installable page: Chromium reads its manifest (icons inside) without an error and finds
// nothing that keeps it from being installed.
async function installable(s) {
  const { errors, manifest } = await s.cdp.send('Page.getAppManifest');
  assert.deepEqual(errors, []);
  assert.equal(manifest?.name, 'Trajekton');
  assert.equal(manifest.description,
               'Dělostřelecký souboj dvou tanků, pro dva hráče nebo proti počítači.');
  assert.equal(manifest.orientation, 'ANY');  // as the protocol names it
  assert.deepEqual(manifest.icons.map((i) => [i.sizes, i.url.slice(0, 22)]),
                   [['192x192', 'data:image/png;base64,'], ['512x512', 'data:image/png;base64,'],
                    ['512x512', 'data:image/png;base64,']]);
  // What the protocol leaves out of its answer: each icon's purpose, read from the manifest.
  const purposes = await s.page.evaluate(() => {
    const href = document.querySelector('link[rel="manifest"]').href;
    const json = JSON.parse(decodeURIComponent(href.slice(href.indexOf(',') + 1)));
    return json.icons.map((i) => i.purpose ?? 'any');
  });
  assert.deepEqual(purposes, ['any', 'any', 'maskable']);
  const { installabilityErrors } = await s.cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
}

// The same match played from the menu to the banner with the on-screen keys only: gravity typed
// in (a digit rubbed out), the flight's pause 0, a shot straight up that comes down on its own
// tank; then K quits from the menu.
function playedByThePad(layout) {
  return [
    countKeyEvents, fitsTheWindow(layout),
    ['KeyG', 'Digit1', 'Digit2', 'Backspace', 'Digit5', 'Enter'], ['KeyR', 'Digit0', 'Enter'],
    ['KeyZ'], fitsTheWindow(layout), turnShows('Na tahu: hráč 1', 1), aimBefore,
    ['Numpad8'], aimRaised, [...repeat('Numpad8', 44), 'NumpadEnter'], turnShows('', null), ['KeyK'], noKeyEventsSeen,
  ];
}

// Before any pad the page reads none, not even on animation frames; plugged in, the pad shows.
async function plugThePad(s) {
  await scriptGamepads(s.page);
  assert.equal((await s.state()).gamepadReads, 0);
  assert.equal(await s.page.$eval('#pad', (p) => p.hidden), false);
  await s.page.evaluate(() => {
    trajekton.repeat.delayMs = 1e9;  // each press one keystroke, however long it lasts
    window.plugTestPad();
  });
  await waitInPage(s.page, () => !document.getElementById('gamepad').hidden, 'the pad shown');
  assert.equal(await s.page.$eval('#gamepad', (e) => e.textContent), ' ovladač: Test pad');
}

async function keysHiddenByThePad(s) {
  assert.equal(await s.page.$eval('#pad', (p) => p.hidden), true);
}

async function aTouchShowsTheKeys(s) {
  await s.page.touchscreen.tap(5, 5);
  await waitInPage(s.page, () => !document.getElementById('pad').hidden, 'the keys shown again');
}

// Pulled out, the last pad is no longer shown and no longer read: no animation frame reads it.
async function pulledAndNoLongerRead(s) {
  await s.page.evaluate(() => window.pullTestPad());
  await waitInPage(s.page, () => document.getElementById('gamepad').hidden, 'the pad gone');
  const reads = (await s.state()).gamepadReads;
  await s.page.evaluate(() => new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(done));
  }));
  assert.equal((await s.state()).gamepadReads, reads);
}

const scenarios = {
  // The layouts, each on a page of its own beside the one the program runs in.
  layouts_of_every_kind: {
    url: 'file',
    steps: [layoutsOfEveryKind],
    exitCode: -1,
  },
  // From disk: logo, title, menu, information screen, back, K ends with 0; the button plays
  // again from the logo, and keys reach the new program without a click. Two more clicks in the
  // same task, while the new program is still starting, start nothing more.
  start_up_info_end_restart: {
    url: 'file',
    steps: [['KeyI'], ['Space'], ['KeyK']],
    exitCode: 0,
    async after(s, manifest) {
      const end = await s.page.evaluate(() => [
        document.getElementById('end').hidden,
        document.getElementById('exit-text').textContent,
        document.getElementById('screen').classList.contains('ended')]);
      assert.deepEqual(end, [false, 'Hra skončila.', true]);
      const startingWhenClickedAgain = await s.page.evaluate(() => {
        const again = document.getElementById('again');
        again.click();
        const starting = trajekton.state.starting;
        again.click();
        again.click();
        return starting;
      });
      assert.equal(startingWhenClickedAgain, true, 'the program started before the next click');
      for (const entry of manifest.slice(0, 4)) {
        await s.expectScreen(entry.file, `after the restart, ${entry.kind} ${entry.file}`,
                             { waiting: entry.kind === 'key' });
        if (entry === manifest[2]) await s.type(['KeyI']);
      }
      assert.equal((await s.state()).runs, 2);
    },
  },
  // In a browser without its own base64 decoder (Uint8Array.fromBase64, newer than the rest the
  // page needs), the module is decoded by the page's loop: the logo, the title, the menu, K.
  start_without_a_native_base64_decoder: {
    url: 'file',
    prepare: () => { delete Uint8Array.fromBase64; },
    steps: [['KeyK']],
    exitCode: 0,
    async before(s) {
      assert.equal(await s.page.evaluate(() => typeof Uint8Array.fromBase64), 'undefined');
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
    // Ended otherwise than from the menu, the page says how.
    async after(s) {
      assert.equal(await s.page.$eval('#exit-text', (e) => e.textContent),
                   'Hra skončila. Ukončeno klávesami Ctrl+Break.');
    },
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
      await languagesOfTheBrowser(s);
      const words = await s.page.evaluate(() => [
        document.documentElement.lang,
        document.getElementById('exit-text').textContent,
        document.getElementById('again').textContent,
        document.getElementById('console').getAttribute('aria-label')]);
      assert.deepEqual(words, ['de', 'Das Spiel ist zu Ende.', 'Nochmal spielen',
                               'Konsole']);
    },
  },
  // Keys the game takes never scroll the page or move the focus; fullscreen and the screenshot
  // keys; Ctrl+ScrollLock, the laptop's Break.
  keys_stay_in_the_page: {
    url: 'file',
    steps: [noScrollingAndFocus, ['Space', 'PageDown', 'End', 'ArrowUp'], scrolledNowhere,
            fullscreenAndBack, screenshotDownload, ['Ctrl+ScrollLock']],
    exitCode: 255,
  },
  // A phone upright and on its side, the keys typed by touch alone.
  touch_upright_to_the_banner: {
    url: 'file',
    viewport: { width: 390, height: 844, isMobile: true, hasTouch: true },
    input: 'tap',
    steps: [helpTeaches(true), ...playedByThePad('stack')],
    exitCode: 0,
  },
  touch_on_its_side_to_the_banner: {
    url: 'http',
    viewport: { width: 844, height: 390, isMobile: true, hasTouch: true },
    input: 'tap',
    steps: playedByThePad('flank'),
    exitCode: 0,
  },
  // A phone with a gamepad: a match to the banner, a button held as its pad is pulled out and a
  // new pad plugged in mid-match, the on-screen keys hidden while the pad plays and shown again
  // on a touch; the pad's K leaves, then the pad is pulled out.
  gamepad_to_the_banner: {
    url: 'http',
    viewport: { width: 390, height: 844, isMobile: true, hasTouch: true },
    input: 'gamepad',
    steps: [
      plugThePad, ['KeyZ'], keysHiddenByThePad,
      [...repeat('Numpad8', 20), 'Hold+Numpad8', 'Replug+Numpad8', ...repeat('Numpad8', 23),
       'NumpadEnter'],
      aTouchShowsTheKeys, ['KeyK'],
    ],
    exitCode: 0,
    async after(s) {
      await pulledAndNoLongerRead(s);
    },
  },
  // A desktop: no pad until asked for, the choices and the help beside the picture, Tab through
  // them; the same match with mouse clicks; then a key held down repeats until let go.
  mouse_on_a_desktop: {
    url: 'http',
    viewport: { width: 1366, height: 768 },
    input: 'click',
    steps: [fitsTheWindow('desk', { keys: false }), helpTeaches(false), tabOrder, showThePadByClick,
            ...playedByThePad('desk').slice(0, -2), ['KeyZ']],
    exitCode: -1,
    async after(s, manifest, segments) {
      await s.page.evaluate(() => { trajekton.repeat.delayMs = 500; });
      const before = (await s.state()).padKeys;
      const box = await (await s.page.$('#pad button[data-code="Numpad8"]')).boundingBox();
      await s.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await s.page.mouse.down();
      await sleep(1500);
      await s.page.mouse.up();
      // Let go, it types no more.
      let typed;
      do {
        typed = (await s.state()).padKeys;
        await sleep(300);
      } while ((await s.state()).padKeys !== typed);
      const held = typed - before;
      assert.ok(held >= 2 && held <= 45, `a key held 1.5 s typed ${held} keys`);
      const frames = expectedFrames(path.join(s.expectedDir, 'held'),
                                    [...segments, repeat('Numpad8:8', held)]);
      await s.expectScreen(path.join('held', frames.at(-2).file), `${held} keys held`,
                           { waiting: true });
    },
  },
  // Over HTTP: the manifest; a keypad key with Num Lock on, then one with it off (the hint); then
  // the opponent and the language chosen in the page, each restarting the program.
  choices_and_num_lock: {
    url: 'http',
    viewport: { width: 1366, height: 768 },
    steps: [installable, ['Numpad8'], (s) => numLockHint(s, false), ['Numpad8:ArrowUp'],
            (s) => numLockHint(s, true)],
    exitCode: -1,
    async after(s, manifest) {
      await s.page.select('#opponent', '3');
      await restartedWith(s, manifest, 2, '?computer=2&level=3',
                          ['--computer', '2', '--level', '3']);
      await s.page.select('#language', 'en');
      await restartedWith(s, manifest, 3, '?computer=2&level=3&lang=en',
                          ['--computer', '2', '--level', '3', '--lang', 'en']);
      const english = await s.page.evaluate(() => [
        document.documentElement.lang, document.getElementById('panel-toggle').title,
        document.getElementById('again').textContent,
        document.querySelector('#pad button[data-code="KeyZ"] small').textContent]);
      assert.deepEqual(english, ['en', 'Options and help', 'Play again', 'start']);
      await s.page.select('#opponent', '');
      await restartedWith(s, manifest, 4, '?lang=en', ['--lang', 'en']);
      // Moved through with the arrows (cs de en sk), the list restarts nothing until Enter makes
      // the choice.
      await s.page.focus('#language');
      for (const key of ['ArrowDown', 'ArrowUp', 'ArrowUp', 'ArrowUp']) await press(s.cdp, key);
      assert.deepEqual(await s.page.evaluate(() => [document.getElementById('language').value,
                                                    trajekton.state.runs, location.search]),
                       ['cs', 4, '?lang=en']);
      await press(s.cdp, 'Enter');
      await restartedWith(s, manifest, 5, '?lang=cs', ['--lang', 'cs']);
      await computerAimsAlone(s);
    },
  },
};

// The headless backend's pictures for the key segments, into `dir`, its texts in `lang` (the
// original's when none): the manifest's entries.
function expectedFrames(dir, segments, lang) {
  fs.mkdirSync(dir, { recursive: true });
  const language = lang ? ['--lang', lang] : [];
  execFileSync(args['expected-frames'], [...language, dir, ...segments.map((k) => k.join(','))],
               { stdio: 'inherit' });
  return fs.readFileSync(path.join(dir, 'manifest.txt'), 'utf8').trim().split('\n')
      .map((line) => { const [kind, file] = line.split(' '); return { kind, file }; });
}

// ---- Running one. ----

async function main() {
  const scenario = scenarios[args.scenario];
  assert.ok(scenario, `no scenario ${args.scenario}`);
  assert.ok(fs.existsSync(args.page), `no page at ${args.page}: build it with make web`);
  const expectedDir = path.join(args.work, 'expected');
  fs.rmSync(args.work, { recursive: true, force: true });
  fs.mkdirSync(expectedDir, { recursive: true });
  const input = scenario.input ?? 'keys';
  // What the on-screen keys type is what the keyboard's key of the same code types.
  const segments = scenario.steps.filter(Array.isArray).map((keys) =>
      input === 'keys' ? keys : keys.map(padCode).map((code) => `${code}:${padKeyValue(code)}`));
  const manifest = expectedFrames(expectedDir, segments, scenario.lang);
  const exit = manifest.pop();
  assert.equal(exit.kind, 'exit');
  assert.equal(Number(exit.file), scenario.exitCode, 'the headless run ended otherwise');

  const server = scenario.url === 'http' ? await serve(args.page) : null;
  const url = (server ? `http://127.0.0.1:${server.address().port}/trajekton.html`
                      : pathToFileURL(path.resolve(args.page)).href) + (scenario.query ?? '');
  const { browser, cleanup, downloads } = await launch(args.chromium, args.work);
  try {
    const { page, cdp, messages } = await openPage(browser, url, scenario.viewport,
                                                   scenario.prepare);
    const s = new Session(page, cdp, messages, expectedDir, input);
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
    // Checks after the last keys, once the program has ended.
    while (typeof steps[0] === 'function') await steps.shift()(s, downloads);
    assert.equal(steps.length, 0, 'steps left over');
    if (scenario.after) await scenario.after(s, manifest, segments);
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
