// SPDX-License-Identifier: GPL-2.0-or-later
// The README's pictures of the browser page: a phone upright and on its side and a desktop, each
// in a match, drawn by Debian's Chromium (headless) with the browser tests' frozen clock, so that
// the game deals the same tanks every time.
//
//   node tools/page_screenshots.mjs build-web/trajekton.html docs/web
//
// Needs the browser tests' npm packages (scripts/install-deps test) and the page (make web).

import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { launch, openPage, sleep, waitInPage } from '../tests/web/browser.mjs';

const [pageFile, outDir] = process.argv.slice(2);
if (!pageFile || !outDir) {
  console.error('usage: node tools/page_screenshots.mjs PAGE.html OUTDIR');
  process.exit(2);
}

const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const shots = [
  // Against the computer: the person's shot has flown, the computer aims.
  { file: 'phone-upright.png', query: '?computer=2&level=2',
    viewport: { width: 390, height: 844, ...kPhone },
    keys: ['KeyS', 'KeyZ', 'Numpad9', 'Numpad9', 'Numpad9', 'Numpad8', 'NumpadEnter'],
    until: () => trajekton.state.seat === 2 && trajekton.state.padKeys > 0 },
  // Two people: player 1 has missed, player 2 aims.
  { file: 'phone-on-its-side.png', query: '',
    viewport: { width: 844, height: 390, ...kPhone },
    keys: ['KeyS', 'KeyZ', 'Numpad9', 'Numpad9', 'Numpad9', 'Numpad9', 'NumpadEnter', 'Numpad2',
           'Numpad2', 'Numpad2'],
    until: () => trajekton.state.seat === 2 },
  { file: 'desktop.png', query: '',
    viewport: { width: 1366, height: 768 },
    keys: ['KeyS', 'KeyZ', 'Numpad7', 'Numpad7', 'Numpad7', 'NumpadEnter'],
    until: () => trajekton.state.seat === 2 },
];

fs.mkdirSync(outDir, { recursive: true });
const { browser, cleanup } = await launch('/usr/bin/chromium', outDir);
try {
  for (const shot of shots) {
    const url = pathToFileURL(path.resolve(pageFile)).href + shot.query;
    const { page } = await openPage(browser, url, shot.viewport);
    await waitInPage(page, () => trajekton.state.waitingForKey, 'the menu', 20000);
    // The on-screen keys, clicked as a player taps them, each once the program waits for it.
    await page.evaluate(() => { trajekton.repeat.delayMs = 1e9; });
    for (const code of shot.keys) {
      await waitInPage(page, () => trajekton.state.waitingForKey, `the program to wait for ${code}`);
      await page.$eval(`#pad button[data-code="${code}"]`, (b) => {
        b.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerId: 1 }));
        b.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1 }));
      });
    }
    await waitInPage(page, shot.until, 'the moment to take', 30000);
    await sleep(1200);
    await page.screenshot({ path: path.join(outDir, shot.file) });
    console.log(`${shot.file}: ${shot.viewport.width}x${shot.viewport.height}`);
  }
} finally {
  await cleanup();
}
