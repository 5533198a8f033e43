// SPDX-License-Identifier: GPL-2.0-or-later
// The browser side of the web tests and the web benchmark: Debian's Chromium, headless, driven
// over the DevTools protocol (puppeteer-core, which downloads no browser of its own), the page
// given a frozen clock, and key events as the real keyboard sends them.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

// The page is given a frozen clock at noon (UTC), the time of day expected_frames seeds with.
export const kNoonUtcMs = Date.UTC(2026, 0, 1, 12, 0, 0);
export const kScreenTimeoutMs = 15000;

// ---- Keys: DOM code, with modifiers and a key value as expected_frames reads them. ----

const kVirtualKeys = {
  Enter: 13, Backspace: 8, Tab: 9, Escape: 27, Space: 32, PageUp: 33, PageDown: 34, End: 35,
  Home: 36, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Insert: 45, Delete: 46,
  Pause: 19, ScrollLock: 145, PrintScreen: 44, NumpadDecimal: 110, NumpadEnter: 13,
};

function keyEvent(token) {
  let rest = token;
  let modifiers = 0;  // the protocol's: Alt 1, Ctrl 2, Meta 4, Shift 8
  let autoRepeat = false;  // a held key's repeat
  for (;;) {
    const m = /^(Shift|Ctrl|Alt|Repeat)\+(.+)$/.exec(rest);
    if (!m) break;
    if (m[1] === 'Repeat') {
      autoRepeat = true;
    } else {
      modifiers |= { Alt: 1, Ctrl: 2, Shift: 8 }[m[1]];
    }
    rest = m[2];
  }
  const [code, givenKey] = rest.split(':');
  const shift = (modifiers & 8) !== 0;
  let key = givenKey;
  let vk = kVirtualKeys[code];
  let m;
  if ((m = /^Key([A-Z])$/.exec(code))) {
    key ??= shift ? m[1] : m[1].toLowerCase();
    vk = m[1].charCodeAt(0);
  } else if ((m = /^Digit([0-9])$/.exec(code))) {
    key ??= m[1];
    vk = 48 + Number(m[1]);
  } else if ((m = /^Numpad([0-9])$/.exec(code))) {
    key ??= m[1];
    // With Num Lock off the keypad sends the cursor keys' codes.
    vk = /^[0-9]$/.test(key) ? 96 + Number(m[1]) : kVirtualKeys[key];
  } else if ((m = /^F([0-9]+)$/.exec(code))) {
    vk = 111 + Number(m[1]);
  }
  key ??= code === 'Space' ? ' ' : code === 'NumpadDecimal' ? '.' : code;
  const keypad = code.startsWith('Numpad');
  const text = [...key].length === 1 && !(modifiers & 3) ? key : key === 'Enter' ? '\r' : '';
  return {
    code, key, modifiers, text, unmodifiedText: text,
    windowsVirtualKeyCode: vk ?? 0, nativeVirtualKeyCode: vk ?? 0,
    isKeypad: keypad, location: keypad ? 3 : 0, autoRepeat,
  };
}

// One key pressed and let go, as the keyboard sends it.
export async function press(cdp, token) {
  const event = keyEvent(token);
  await cdp.send('Input.dispatchKeyEvent', { type: event.text ? 'keyDown' : 'rawKeyDown', ...event });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event, text: '' });
}

export function serve(file) {
  const server = http.createServer((request, response) => {
    if (new URL(request.url, 'http://x').pathname !== '/trajekton.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// `moreFlags`: Chromium's own, for the test that needs them. `throttled`: a hidden tab's timers
// held back as a browser holds them, which puppeteer's own flags switch off.
export async function launch(chromium, workDir, moreFlags = [], { throttled = false } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'trajekton-chromium-'));
  const flags = ['--headless=new', '--disable-gpu', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 `--user-data-dir=${profile}`, '--window-size=800,620',
                 // The page follows the browser's languages: Czech, whatever the machine's.
                 '--lang=cs', '--accept-lang=cs', ...moreFlags];
  // Chromium's sandbox refuses to run as root; only then is it switched off.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({
    // Its own headless flag comes with the others above.
    executablePath: chromium, headless: false, pipe: true, args: flags, defaultViewport: null,
    ignoreDefaultArgs: throttled ? ['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                                    '--disable-backgrounding-occluded-windows'] : [],
    env: { ...process.env, TZ: 'UTC' },
  });
  const cleanup = async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, cleanup, downloads: path.join(workDir, 'downloads') };
}

// `viewport`: puppeteer's emulation (size, touch), set before the page loads, which lays itself
// out for what it finds.
// `prepare`: a function run in the page before any of its own scripts.
// A frozen clock: new Date() and Date.now() give noon; dates built from parts are real ones. The
// game seeds its dice (and the computer its own) from the time of day, so a game on such a page
// is the same game every time.
export async function freezeClock(page) {
  await page.evaluateOnNewDocument((noon) => {
    const RealDate = Date;
    globalThis.Date = class extends RealDate {
      constructor(...parts) { super(...(parts.length ? parts : [noon])); }
      static now() { return noon; }
    };
  }, kNoonUtcMs);
}

export async function openPage(browser, url, viewport = null, prepare = null) {
  const page = (await browser.pages())[0] ?? (await browser.newPage());
  if (viewport) await page.setViewport(viewport);
  if (prepare) await page.evaluateOnNewDocument(prepare);
  await freezeClock(page);
  const messages = [];
  page.on('console', (m) => messages.push(m.text()));
  page.on('pageerror', (e) => messages.push(`page error: ${e.message}`));
  const cdp = await page.createCDPSession();
  await page.goto(url);
  await waitForWords(page);
  return { page, cdp, messages };
}

// The page shows its first picture before anything else: its words, lists, help and on-screen
// keys come in the frame after it (or 100 ms on), so what a test reads of them waits for that.
export async function waitForWords(page) {
  await waitInPage(page, () => !document.getElementById('app')?.classList.contains('bare'),
                   'the page to have its words');
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `predicate` in the page from here: puppeteer's own waitForFunction times itself with the
// page's clock, which the tests freeze.
export async function waitInPage(page, predicate, what, timeoutMs = kScreenTimeoutMs, arg) {
  const start = Date.now();
  while (!(await page.evaluate(predicate, arg))) {
    if (Date.now() - start > timeoutMs) assert.fail(`timed out waiting for ${what}`);
    await sleep(5);
  }
}

