// SPDX-License-Identifier: GPL-2.0-or-later
// Online play with the page on one side and the desktop program on the other, a computer in each
// seat, in an X server and a headless Chromium of the test's own, on loopback:
//   guest  the page joins a desktop host (?join=URL): the host's person starts matches until the
//          page's computer has had a turn, then quits; the page follows every turn (a turn that
//          ended otherwise would stop it with 3) and ends with 0 when the host's K comes
//   link   the page opened at the link a desktop host prints, which the host itself gives out,
//          joins the host's room as the guest does
//   tls    the same over TLS: the host's https:// link, a certificate of the test's own authority
//   nginx  the page over https:// through nginx, which holds the certificate, to a relay whose
//          room a desktop host opened through nginx too; the relay has a shard's name, which
//          begins the room's code in the link the page is opened at
//   host   the page hosts through a relay (?host=ws://RELAY:PORT), which lets the page's origin in,
//          shows the room's address beside the canvas, and a desktop guest joins it there; the
//          guest's own recording replays to "matches"
//
// node online_test.mjs --scenario guest|link|tls|nginx|host --page trajekton.html --binary trajekton
//                      --host-driver host_driver --chromium PATH --work DIR

import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import crypto from 'node:crypto';
import http from 'node:http';
import net from 'node:net';
import https from 'node:https';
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

// The page, as player 2 of a level 3 computer, follows the desktop host's game: the host's person
// starts matches until the page has had a turn, then quits; both end with 0.
async function pagePlaysTheHostsGame(display, host, recording, s) {
  const driver = start(args['host-driver'], [display, String(host.pid), recording]);
  assert.equal(await within(driver.exited, 240000, 'the matches at the host'), 0, driver.err);
  assert.equal(await within(host.exited, 20000, 'the host to end'), 0, host.err);
  assert.ok(checkpoints(recording).length >= 2, 'the page never had a turn');
  await waitInPage(s.page, () => trajekton.state.exitCode !== null, "the page's program to end", 20000);
  const said = await pageConsole(s.page);
  assert.equal(await s.page.evaluate(() => trajekton.state.exitCode), 0, said);
  assert.doesNotMatch(said, /out of step|was lost/);
  assert.match(host.err, /player 2 joined/);
}

// A desktop host, a level 1 computer in player 1's seat, recording, at `where` (listening, or a
// relay's link); its link, which starts with `prefix`.
async function desktopHost(display, recording, extra = [], { where = '127.0.0.1:0', prefix = 'http://127.0.0.1:',
                                                             env = {} } = {}) {
  const host = start(args.binary, ['--host', where, '--computer', '1', '--level', '1',
                                   '--record', recording, '--scale', '1', ...extra], { DISPLAY: display, ...env });
  const url = await firstLine(host, "the host's link");
  assert.ok(url.startsWith(prefix) && /\/([a-z0-9]{1,16}-)?[a-z0-9]{8}$/.test(url), url);
  return { host, url };
}

// A free port of the loopback, as the system gives one out.
async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Debian's nginx with a prefix of its own in `dir`, serving the source tree's relay site on
// 127.0.0.1:`port` with `authority`'s certificate, in front of the relay at `relayPort`; once it
// answers.
async function nginxInFront(dir, port, relayPort, authority) {
  fs.mkdirSync(path.join(dir, 'logs'), { recursive: true });
  let site = fs.readFileSync(path.join(path.dirname(new URL(import.meta.url).pathname),
                                       '../../data/nginx/trajekton-relay.conf'), 'utf8');
  const swap = (from, to) => {
    assert.ok(site.includes(from), `the site has no ${from}`);
    site = site.replace(from, to);
  };
  swap('listen 443 ssl;', `listen 127.0.0.1:${port} ssl;`);
  swap('listen [::]:443 ssl;', '');
  swap('server 127.0.0.1:7530;', `server 127.0.0.1:${relayPort};`);
  swap('/etc/letsencrypt/live/relay.example.org/fullchain.pem', authority.cert);
  swap('/etc/letsencrypt/live/relay.example.org/privkey.pem', authority.key);
  fs.writeFileSync(path.join(dir, 'nginx.conf'), `pid ${dir}/nginx.pid;
error_log ${dir}/logs/error.log;
events { worker_connections 64; }
http {
  access_log ${dir}/logs/access.log;
  client_body_temp_path ${dir}/body; proxy_temp_path ${dir}/proxy;
  fastcgi_temp_path ${dir}/fastcgi; uwsgi_temp_path ${dir}/uwsgi; scgi_temp_path ${dir}/scgi;
${site}
}
`);
  const nginx = start('/usr/sbin/nginx', ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-g', 'daemon off;']);
  await within((async () => {
    for (;;) {
      try {
        return await get(`https://127.0.0.1:${port}/`, {}, fs.readFileSync(authority.ca));
      } catch {
        if (nginx.exitCode !== null) throw new Error(`nginx ended: ${nginx.err}`);
        await sleep(20);
      }
    }
  })(), 15000, 'nginx to answer');
  return nginx;
}

// A certificate authority of the test's own in `dir`, made by openssl, and a certificate it signed
// for localhost and 127.0.0.1: their files, and the certificate's key's hash as Chromium names it.
function testAuthority(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const run = (...a) => execFileSync('openssl', a, { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  run('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2',
      '-subj', '/CN=Trajekton test authority');
  run('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'key.pem', '-out', 'server.csr', '-subj', '/CN=localhost');
  fs.writeFileSync(path.join(dir, 'server.ext'), 'subjectAltName=DNS:localhost,IP:127.0.0.1\n');
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
      '-extfile', 'server.ext', '-out', 'server.pem');
  fs.chmodSync(path.join(dir, 'key.pem'), 0o600);
  const certificate = new crypto.X509Certificate(fs.readFileSync(path.join(dir, 'server.pem')));
  const spki = certificate.publicKey.export({ type: 'spki', format: 'der' });
  return { ca: path.join(dir, 'ca.pem'), cert: path.join(dir, 'server.pem'), key: path.join(dir, 'key.pem'),
           spkiHash: crypto.createHash('sha256').update(spki).digest('base64') };
}

// A GET of `url` (https: trusting `ca`): its status, headers and body. Every address of its name
// is tried, as a browser does: localhost may name ::1 first, where a test's server is not.
function get(url, headers = {}, ca = undefined) {
  return new Promise((resolve, reject) => {
    (url.startsWith('https:') ? https : http).get(url, { headers, ca, autoSelectFamily: true }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

// The host's https:// link gives the page (verified against `authority`), and opened in a browser
// that trusts the certificate's key, it plays the host's game.
async function pageOverHttpsPlays(display, host, url, recording, authority) {
  const answer = await get(url, {}, fs.readFileSync(authority.ca));
  assert.equal(answer.status, 200);
  assert.ok(answer.body.equals(fs.readFileSync(args.page)), 'the page given is not the file');
  const { browser, cleanup } = await launch(args.chromium, args.work,
                                            [`--ignore-certificate-errors-spki-list=${authority.spkiHash}`]);
  try {
    const s = await openPage(browser, `${url}?computer=2&level=3`);
    assert.equal(await s.page.evaluate(() => location.protocol), 'https:');
    await pagePlaysTheHostsGame(display, host, recording, s);
  } finally {
    await cleanup();
  }
}

const scenarios = {
  async guest() {
    const display = await xServer();
    const recording = path.join(args.work, 'host.rec');
    const { host, url } = await desktopHost(display, recording);
    const server = await serve(args.page);
    const s = await pageSession(server, `join=${encodeURIComponent(url)}&computer=2&level=3`);
    try {
      await watchTurns(s.page);
      await pagePlaysTheHostsGame(display, host, recording, s);
      // The host's turns are the host's, and the guest's own the computer's.
      await othersTurnsDisabled(s.page, [1, 2]);
    } finally {
      await s.done();
      server.close();
    }
  },

  // The host's link itself, opened in the browser: the host gives the page on its own port, and
  // the page joins the room of its path over the same origin, under the page's security policy.
  async link() {
    const display = await xServer();
    const recording = path.join(args.work, 'host.rec');
    const { host, url } = await desktopHost(display, recording, ['--page', args.page]);
    const base = url.slice(0, url.lastIndexOf('/'));
    const page = fs.readFileSync(args.page);
    const answer = await get(url);
    assert.equal(answer.status, 200);
    assert.equal(answer.headers['content-type'], 'text/html; charset=utf-8');
    assert.ok(answer.body.equals(page), 'the page given is not the file');
    assert.match(answer.headers['content-security-policy'], /connect-src 'self';/);
    assert.equal(answer.headers['cache-control'], 'no-cache');
    const again = await get(`${base}/watch/${url.slice(url.lastIndexOf('/') + 1).toUpperCase()}`,
                            { 'If-None-Match': answer.headers.etag });
    assert.equal(again.status, 304);
    assert.equal((await get(`${base}/trajekton.js`)).status, 404);

    const { browser, cleanup } = await launch(args.chromium, args.work);
    try {
      // A link cut short starts no game of its own: the page says why and ends with 2.
      const cut = await openPage(browser, `${base}/?join=${encodeURIComponent(`${base}/k3m9`)}`);
      await waitInPage(cut.page, () => trajekton.state.exitCode !== null, 'the cut link to end', 20000);
      assert.equal(await cut.page.evaluate(() => trajekton.state.exitCode), 2);
      assert.match(await pageConsole(cut.page), /invalid value '.*\/k3m9' for --join/);
      const s = await openPage(browser, `${url}?computer=2&level=3`);
      const violations = await s.page.evaluate(() => {
        window.violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
        return window.violations.length;
      });
      assert.equal(violations, 0);
      await pagePlaysTheHostsGame(display, host, recording, s);
      assert.deepEqual(await s.page.evaluate(() => window.violations), []);
    } finally {
      await cleanup();
    }
  },

  // The host over TLS: its https:// link gives the page (verified against the test's authority)
  // and opens in the browser, which trusts the certificate's key, and the page plays over wss://.
  async tls() {
    const display = await xServer();
    const authority = testAuthority(path.join(args.work, 'ca'));
    const recording = path.join(args.work, 'host.rec');
    const { host, url } = await desktopHost(display, recording,
                                            ['--page', args.page, '--tls-cert', authority.cert,
                                             '--tls-key', authority.key], { prefix: 'https://127.0.0.1:' });
    await pageOverHttpsPlays(display, host, url, recording, authority);
  },

  // The relay behind nginx, which holds the certificate: a desktop host opens its room through
  // nginx (WSS, verified against the test's authority), and the page, opened over https:// at the
  // room's link, comes from the relay through nginx and plays the host's matches through it.
  async nginx() {
    const display = await xServer();
    const authority = testAuthority(path.join(args.work, 'ca'));
    // nginx names each client in X-Real-IP; the relay believes it from nginx alone. Its shard's
    // name begins the room's code, which the page then takes from its path.
    const relay = start(args.binary, ['--relay', '127.0.0.1:0', '--page', args.page,
                                      '--trust-proxy', '127.0.0.1', '--shard', 'eu1']);
    const relayPort = Number((await firstLine(relay, "the relay's link")).split(':').pop());
    // A port another program took between the look and nginx's start is looked for again.
    let port;
    let nginx;
    for (let attempt = 1; !nginx; attempt++) {
      port = await freePort();
      try {
        nginx = await nginxInFront(path.join(args.work, `nginx${attempt}`), port, relayPort, authority);
      } catch (error) {
        if (attempt === 3 || !/Address already in use/.test(String(error))) throw error;
      }
    }
    try {
      const recording = path.join(args.work, 'host.rec');
      const { host, url } = await desktopHost(display, recording, [], {
        where: `https://localhost:${port}`, prefix: `https://localhost:${port}/`,
        env: { SSL_CERT_FILE: authority.ca } });
      await pageOverHttpsPlays(display, host, url, recording, authority);
      assert.match(relay.err, /room eu1-[a-z0-9]{8} opened/);
      assert.match(url, /\/eu1-[a-z0-9]{8}$/);
    } finally {
      nginx.kill('SIGTERM');
      relay.kill('SIGTERM');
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
