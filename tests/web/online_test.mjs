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
//          guest's own recording replays to "matches". A relay that lets the page's origin in
//          not: its log says so, and the page says which origin it refused
//   friend the relay's own page offers to play a friend: a room opened on that relay, its link
//          copied (the focus back on the game), and a desktop guest joins by it
//   hidden the page hosts with its tab hidden, its timers held back as a browser holds them: its
//          game keeps its pace for the guest
//   endings the other side closes the connection, and a host is lost (before the game, and a real
//          one mid-game, after its minute of rejoining): each with its sentence
//
// node online_test.mjs --scenario guest|link|tls|nginx|host|friend|hidden|endings --page trajekton.html --binary trajekton
//                      --host-driver host_driver --chromium PATH --work DIR

import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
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
async function pageSession(server, query, options = {}) {
  const origin = `http://127.0.0.1:${server.address().port}`;
  const { browser, cleanup } = await launch(args.chromium, args.work, [], options);
  const session = await openPage(browser, `${origin}/trajekton.html?${query}`);
  return { ...session, browser, done: cleanup };
}

// What the page shows, for a person to look at afterwards: work/NAME.png.
const shot = (s, name) => s.page.screenshot({ path: path.join(args.work, `${name}.png`) });
const endText = (page) => page.evaluate(() => document.getElementById('exit-text').textContent);

// The page, hosting a room whose link is `url`, with a desktop guest (a level 3 computer) that
// joins by that link: the page's person starts matches until the guest has had a turn, each
// played out while `during` (if any) holds the page in some state, then quits; the page and the
// guest end with 0 and the guest's recording replays to "matches".
async function hostPagePlaysADesktopGuest(s, display, url, { during = null, fast = true } = {}) {
  const recording = path.join(args.work, 'guest.rec');
  const guest = start(args.binary, ['--join', url, '--computer', '2', '--level', '3',
                                    '--record', recording, '--scale', '1'], { DISPLAY: display });
  await waitInPage(s.page, () => /player 2 joined/.test(document.getElementById('net').textContent),
                   'the guest to join', 20000);
  await waitInPage(s.page, () => trajekton.state.waitingForKey, 'the menu', 20000);
  // Shells at once, unless the flights' own pace is what is tried.
  if (fast) for (const key of ['KeyR', 'Digit0', 'Enter']) await press(s.cdp, key);
  for (let match = 0; match < 4 && (!fs.existsSync(recording) || checkpoints(recording).length < 2); match++) {
    await press(s.cdp, 'KeyZ');
    await waitInPage(s.page, () => trajekton.state.keys === 'match', 'a match', 10000);
    const after = during ? await during() : null;
    await waitInPage(s.page, () => trajekton.state.keys === 'menu' && trajekton.state.waitingForKey,
                     'the match to end', 120000);
    if (after) await after();
    await sleep(500);  // the guest's last lines
  }
  assert.ok(checkpoints(recording).length >= 2, 'the guest never had a turn');
  await press(s.cdp, 'KeyK');
  await waitInPage(s.page, () => trajekton.state.exitCode !== null, "the page's program to end", 20000);
  assert.equal(await s.page.evaluate(() => trajekton.state.exitCode), 0);
  assert.equal(await within(guest.exited, 20000, 'the guest to end'), 0, guest.err);
  const replay = execFileSync(args.binary, ['--replay', recording, '--headless']).toString();
  assert.equal(replay, 'matches\n');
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
    // A page of an origin the relay does not know is refused: the relay's log names the origin,
    // and the page says which of its origins was refused, in its words, with the reason in its
    // console.
    const refused = await pageSession(server, `host=${encodeURIComponent(relayUrl)}`);
    try {
      await waitInPage(refused.page, () => trajekton.state.exitCode !== null, 'the refused page to end', 20000);
      assert.equal(await refused.page.evaluate(() => trajekton.state.exitCode), 7);
      assert.match(await pageConsole(refused.page),
                   new RegExp(`cannot host through the relay .*: the relay lets no page from ${origin} in`));
      assert.equal(await endText(refused.page), `Hra skončila. Server nepouští stránky z ${origin}.`);
      await shot(refused, 'refused-origin');
      assert.match(relay.err, new RegExp(`trajekton relay: a page from ${origin} was refused: no --allow-origin names it`));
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
      await hostPagePlaysADesktopGuest(s, display, url);
    } finally {
      await s.done();
      server.close();
      allowing.kill('SIGTERM');
    }
  },
};

// Just enough of a WebSocket server to be joined, on loopback: once the page has said its hello,
// the room 'cleanend' is closed with a close frame (1000), as a host ends a connection, and
// 'lostconn' dropped without one, as a host that vanished leaves it.
async function endingServer() {
  const server = http.createServer((request, response) => response.writeHead(404).end());
  server.on('upgrade', (request, socket) => {
    const accept = crypto.createHash('sha1')
        .update(`${request.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
                 `Sec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: trajekton\r\n\r\n`);
    socket.on('error', () => {});
    socket.once('data', () => {
      if (request.url === '/cleanend') socket.end(Buffer.from([0x88, 0x02, 0x03, 0xe8]));
      else socket.destroy();
    });
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return server;
}

scenarios.friend = async () => {
  const display = await xServer();
  const relay = start(args.binary, ['--relay', '127.0.0.1:0', '--page', args.page]);
  const relayUrl = await firstLine(relay, "the relay's link");
  const { browser, cleanup } = await launch(args.chromium, args.work);
  try {
    // The relay's own page plays at once, as any page does, and offers to play a friend. Its
    // browser has a share sheet, as a phone's has (Chromium on Linux has none), which keeps what
    // it was given.
    const s = await openPage(browser, `${relayUrl}/?computer=1&level=1`, null, () => {
      navigator.share = async (data) => { window.shared = data; };
    });
    await waitInPage(s.page, () => !document.getElementById('friend').hidden, 'the offer to play a friend', 20000);
    assert.equal(await s.page.evaluate(() => document.getElementById('friend').textContent), 'Hrát s kamarádem');
    await shot(s, 'friend-offered');
    const browserSide = await browser.target().createCDPSession();
    await browserSide.send('Browser.grantPermissions',
                           { origin: relayUrl, permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
    await s.page.click('#friend');
    await waitInPage(s.page, () => !document.getElementById('room').hidden, "the room's link", 20000);
    const url = await s.page.evaluate(() => document.getElementById('room-url').textContent);
    assert.match(url, new RegExp(`^${relayUrl}/[a-z0-9]{8}$`));
    // The choice is in the address, as every choice of the page is.
    assert.equal(await s.page.evaluate(() => new URLSearchParams(location.search).get('host')),
                 relayUrl.replace(/^http/, 'ws'));
    assert.equal(await s.page.evaluate(() => document.getElementById('friend').hidden), true);
    await s.page.click('#room-copy');
    await waitInPage(s.page, () => document.getElementById('room-copy').textContent === 'Zkopírováno',
                     'the copy button to say it copied', 10000);
    assert.equal(await s.page.evaluate(() => navigator.clipboard.readText()), url);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'screen', 'the focus left the game');
    // A page over plain http from another machine has no clipboard API: the link is copied as a
    // selection is, as well.
    await s.page.evaluate(async () => {
      await navigator.clipboard.writeText('something else');
      Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    });
    await s.page.click('#room-copy');
    assert.equal(await s.page.evaluate(() => {
      delete navigator.clipboard;
      return navigator.clipboard.readText();
    }), url);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'screen', 'the focus left the game');
    await s.page.click('#room-share');
    assert.deepEqual(await s.page.evaluate(() => window.shared), { url });
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'screen', 'the focus left the game');
    await shot(s, 'friend-link-copied');
    await hostPagePlaysADesktopGuest(s, display, url);
  } finally {
    await cleanup();
    relay.kill('SIGTERM');
  }
};

// The relay's own page, under its security policy, which must let in the worker that times it.
scenarios.hidden = async () => {
  const display = await xServer();
  const relay = start(args.binary, ['--relay', '127.0.0.1:0', '--page', args.page]);
  const relayUrl = await firstLine(relay, "the relay's address");
  const { browser, cleanup } = await launch(args.chromium, args.work, [], { throttled: true });
  const s = { browser, ...await openPage(browser, `${relayUrl}/?host=${relayUrl.replace(/^http/, 'ws')}&computer=1&level=1`) };
  try {
    await s.page.evaluate(() => {
      window.violations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
    });
    await waitInPage(s.page, () => !document.getElementById('room').hidden, "the room's address", 20000);
    const url = await s.page.evaluate(() => document.getElementById('room-url').textContent);
    await s.page.evaluate(() => {
      window.seen = [];
      document.addEventListener('visibilitychange', () => window.seen.push(document.visibilityState));
    });
    let hiddenMatches = 0;
    // Another tab in front for the whole of each match: this one hidden, its timers held back as
    // a probe of its own shows, and its game at its own pace, flights' steps and all.
    const during = async () => {
      const other = await s.browser.newPage();
      await other.bringToFront();
      await waitInPage(s.page, () => document.visibilityState === 'hidden', 'the tab to be hidden', 10000);
      await s.page.evaluate(() => {
        window.probeGapMs = 0;
        let last = performance.now();
        const tick = () => {
          const now = performance.now();
          window.probeGapMs = Math.max(window.probeGapMs, now - last);
          last = now;
          if (document.hidden) setTimeout(tick, 10);
        };
        setTimeout(tick, 10);
      });
      return async () => {
        assert.equal(await s.page.evaluate(() => document.visibilityState), 'hidden', 'shown before the match ended');
        await waitInPage(s.page, () => window.probeGapMs >= 500, "the hidden tab's timers held back", 15000);
        await s.page.bringToFront();
        await other.close();
        await waitInPage(s.page, () => document.visibilityState === 'visible', 'the tab shown again', 10000);
        hiddenMatches++;
      };
    };
    await hostPagePlaysADesktopGuest(s, display, url, { during, fast: false });
    assert.ok(hiddenMatches >= 1);
    const seen = await s.page.evaluate(() => window.seen);
    assert.deepEqual(seen.slice(0, 2), ['hidden', 'visible']);
    assert.deepEqual(await s.page.evaluate(() => window.violations), []);
  } finally {
    await cleanup();
    relay.kill('SIGTERM');
  }
};

scenarios.endings = async () => {
  const server = await serve(args.page);
  const host = await endingServer();
  const hostUrl = `ws://127.0.0.1:${host.address().port}`;
  const cases = [
    ['cleanend', 'Hra skončila. Druhá strana spojení ukončila.', /the host closed the connection \(closed by the other side\)/],
    ['lostconn', 'Hra skončila. Spojení s druhou stranou se ztratilo.', /the host closed the connection \(the connection was lost\)/],
  ];
  try {
    for (const [room, sentence, said] of cases) {
      const s = await pageSession(server, `join=${encodeURIComponent(`${hostUrl}/${room}`)}`);
      try {
        await waitInPage(s.page, () => trajekton.state.exitCode !== null, `the page of ${room} to end`, 20000);
        assert.equal(await s.page.evaluate(() => trajekton.state.exitCode), 7);
        assert.equal(await endText(s.page), sentence);
        assert.match(await pageConsole(s.page), said);
        await shot(s, `ending-${room}`);
      } finally {
        await s.done();
      }
    }
    // A real host lost mid-game: the page tries to rejoin for its minute, none of whose failed
    // attempts hides that the host was lost.
    const display = await xServer();
    const { host: desktop, url } = await desktopHost(display, path.join(args.work, 'host.rec'));
    const s = await pageSession(server, `join=${encodeURIComponent(url)}`);
    try {
      await waitInPage(s.page, () => trajekton.state.paints > 0 && trajekton.state.keys === 'menu' &&
                       trajekton.state.waitingForKey, "the host's menu at the page", 30000);
      desktop.kill('SIGKILL');
      await waitInPage(s.page, () => /rejoining/.test(document.getElementById('net').textContent),
                       'the page to rejoin', 20000);
      await waitInPage(s.page, () => trajekton.state.exitCode !== null, 'the rejoining to give up', 100000);
      assert.equal(await s.page.evaluate(() => trajekton.state.exitCode), 7);
      assert.equal(await endText(s.page), 'Hra skončila. Spojení s druhou stranou se ztratilo.');
      assert.match(await pageConsole(s.page), /was lost.*could not rejoin within 60 s/);
      await shot(s, 'ending-host-lost');
    } finally {
      await s.done();
    }
  } finally {
    host.close();
    server.close();
  }
};

fs.rmSync(args.work, { recursive: true, force: true });
fs.mkdirSync(args.work, { recursive: true });
const scenario = scenarios[args.scenario];
assert.ok(scenario, `no scenario ${args.scenario}`);
await scenario();
process.exit(0);
