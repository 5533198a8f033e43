// SPDX-License-Identifier: GPL-2.0-or-later
// Online play with the page on one side and the desktop program on the other, a computer in each
// seat, in an X server and a headless Chromium of the test's own, on loopback:
//   guest  the page joins a desktop host (?join=URL): the host's person starts matches until the
//          page's computer has had a turn, then quits; the page follows every turn (a turn that
//          ended otherwise would stop it with 3) and ends with 0 when the host's K comes
//   host   the page hosts through a relay (?host=ws://RELAY:PORT), which lets the page's origin in,
//          shows the room's address beside the canvas, and a desktop guest joins it there; the
//          guest's own recording replays to "matches"
//
// node online_test.mjs --scenario guest|host --page trajekton.html --binary trajekton
//                      --host-driver host_driver --chromium PATH --work DIR

import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launch, openPage, press, serve, sleep, waitInPage } from './browser.mjs';

const { values: args } = parseArgs({
  options: {
    scenario: { type: 'string' },
    page: { type: 'string' },
    binary: { type: 'string' },
    'host-driver': { type: 'string' },
    chromium: { type: 'string', default: '/usr/bin/chromium' },
    work: { type: 'string' },
  },
});

const children = [];
process.on('exit', () => children.forEach((c) => c.exitCode === null && c.kill('SIGKILL')));

// A process whose output is kept, and a promise of its exit code.
function start(file, argv, env = {}) {
  // The desktop program would speak the machine's language: the game's own, whatever that is.
  const child = spawn(file, argv, { env: { ...process.env, LC_ALL: 'C', ...env },
                                    stdio: ['ignore', 'pipe', 'pipe', 'pipe'] });
  children.push(child);
  child.out = '';
  child.err = '';
  child.stdout.on('data', (d) => { child.out += d; });
  child.stderr.on('data', (d) => { child.err += d; });
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? 128)));
  return child;
}

async function within(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms); });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// An Xvfb on a display it picks itself.
async function xServer() {
  const x = start('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp']);
  let number = '';
  x.stdio[3].on('data', (d) => { number += d; });
  await within(new Promise((resolve) => {
    const look = () => (/\n/.test(number) ? resolve() : setTimeout(look, 10));
    look();
  }), 10000, 'Xvfb to start');
  return `:${number.trim()}`;
}

async function firstLine(child, what) {
  await within(new Promise((resolve) => {
    const look = () => (child.out.includes('\n') ? resolve() : setTimeout(look, 10));
    look();
  }), 15000, `${what} (its errors: ${child.err.trim() || 'none'})`);
  return child.out.split('\n')[0];
}

const checkpoints = (file) => fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.startsWith('checkpoint '));

// The page from `server` (one of serve()'s) with `query`, in a browser of its own.
async function pageSession(server, query) {
  const origin = `http://127.0.0.1:${server.address().port}`;
  const { browser, cleanup } = await launch(args.chromium, args.work);
  const session = await openPage(browser, `${origin}/trajekton.html?${query}`);
  return { ...session, done: cleanup };
}

// Every turn the page shows, as it comes: whose it is, whether it is another's and the pad's keys
// disabled then (the pad shown, so that it has keys).
async function watchTurns(page) {
  await page.click('#pad-toggle');
  await page.evaluate(() => {
    window.turns = [];
    new MutationObserver(() => {
      const { seat, othersTurn, keys } = trajekton.state;
      if (keys !== 'match' || !seat) return;
      const buttons = [...document.querySelectorAll('#pad button')];
      window.turns.push({ seat, othersTurn, disabled: buttons.every((b) => b.disabled) });
    }).observe(document.getElementById('side'), { subtree: true, childList: true,
                                                  characterData: true, attributes: true });
  });
}

// In the other side's turns and the page's computer's, the page's keys were disabled.
async function othersTurnsDisabled(page, seats) {
  const turns = await page.evaluate(() => window.turns);
  for (const seat of seats) {
    const its = turns.filter((t) => t.seat === seat);
    assert.ok(its.length > 0 && its.every((t) => t.othersTurn && t.disabled),
              `player ${seat}'s turns: ${JSON.stringify(its.slice(0, 3))}`);
  }
}

const pageConsole = (page) => page.evaluate(() => document.getElementById('console').textContent);

const scenarios = {
  async guest() {
    const display = await xServer();
    const recording = path.join(args.work, 'host.rec');
    const host = start(args.binary, ['--host', '127.0.0.1:0', '--computer', '1', '--level', '1',
                                     '--record', recording, '--scale', '1'], { DISPLAY: display });
    const url = await firstLine(host, "the host's address");
    assert.match(url, /^ws:\/\/127\.0\.0\.1:\d+\/[a-z0-9]{8}$/);
    const server = await serve(args.page);
    const s = await pageSession(server, `join=${encodeURIComponent(url)}&computer=2&level=3`);
    try {
      await watchTurns(s.page);
      const driver = start(args['host-driver'], [display, String(host.pid), recording]);
      assert.equal(await within(driver.exited, 240000, 'the matches at the host'), 0, driver.err);
      assert.equal(await within(host.exited, 20000, 'the host to end'), 0, host.err);
      assert.ok(checkpoints(recording).length >= 2, 'the page never had a turn');
      await waitInPage(s.page, () => trajekton.state.exitCode !== null, "the page's program to end", 20000);
      const said = await pageConsole(s.page);
      assert.equal(await s.page.evaluate(() => trajekton.state.exitCode), 0, said);
      assert.doesNotMatch(said, /out of step|was lost/);
      assert.match(host.err, /player 2 joined/);
      // The host's turns are the host's, and the guest's own the computer's.
      await othersTurnsDisabled(s.page, [1, 2]);
    } finally {
      await s.done();
      server.close();
    }
  },

  async host() {
    const display = await xServer();
    const server = await serve(args.page);
    const origin = `http://127.0.0.1:${server.address().port}`;
    const relay = start(args.binary, ['--relay', '127.0.0.1:0', '--allow-origin', 'https://example.org']);
    const relayUrl = await firstLine(relay, "the relay's address");
    // A page of an origin the relay does not know is refused, with the reason in its console.
    const refused = await pageSession(server, `host=${encodeURIComponent(relayUrl)}`);
    try {
      await waitInPage(refused.page, () => trajekton.state.exitCode !== null, 'the refused page to end', 20000);
      assert.equal(await refused.page.evaluate(() => trajekton.state.exitCode), 7);
      assert.match(await pageConsole(refused.page), /cannot host through the relay/);
    } finally {
      await refused.done();
    }
    relay.kill('SIGTERM');
    await relay.exited;
    const allowing = start(args.binary, ['--relay', '127.0.0.1:0', '--allow-origin', 'https://example.org',
                                         '--allow-origin', origin]);
    const allowingUrl = await firstLine(allowing, "the relay's address");
    const s = await pageSession(server, `host=${encodeURIComponent(allowingUrl)}&computer=1&level=1`);
    try {
      await waitInPage(s.page, () => !document.getElementById('room').hidden, "the room's address", 20000);
      const url = await s.page.evaluate(() => document.getElementById('room-url').textContent);
      assert.ok(url.startsWith(`${allowingUrl}/`), url);
      const recording = path.join(args.work, 'guest.rec');
      const guest = start(args.binary, ['--join', url, '--computer', '2', '--level', '3',
                                        '--record', recording, '--scale', '1'], { DISPLAY: display });
      await waitInPage(s.page, () => /player 2 joined/.test(document.getElementById('net').textContent),
                       'the guest to join', 20000);
      // The page's person: the menu, shells at once, matches until the guest has had a turn.
      await waitInPage(s.page, () => trajekton.state.waitingForKey, 'the menu', 20000);
      for (const key of ['KeyR', 'Digit0', 'Enter']) await press(s.cdp, key);
      for (let match = 0; match < 4 && (!fs.existsSync(recording) || checkpoints(recording).length < 2); match++) {
        await press(s.cdp, 'KeyZ');
        await waitInPage(s.page, () => trajekton.state.keys === 'match', 'a match', 10000);
        await waitInPage(s.page, () => trajekton.state.keys === 'menu' && trajekton.state.waitingForKey,
                         'the match to end', 120000);
        await sleep(500);  // the guest's last lines
      }
      assert.ok(checkpoints(recording).length >= 2, 'the guest never had a turn');
      await press(s.cdp, 'KeyK');
      await waitInPage(s.page, () => trajekton.state.exitCode !== null, "the page's program to end", 20000);
      assert.equal(await s.page.evaluate(() => trajekton.state.exitCode), 0);
      assert.equal(await within(guest.exited, 20000, 'the guest to end'), 0, guest.err);
      const replay = execFileSync(args.binary, ['--replay', recording, '--headless']).toString();
      assert.equal(replay, 'matches\n');
    } finally {
      await s.done();
      server.close();
      allowing.kill('SIGTERM');
    }
  },
};

fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
const scenario = scenarios[args.scenario];
assert.ok(scenario, `no scenario ${args.scenario}`);
await scenario();
process.exit(0);
