// A writing service that every connection of this machine's address already holds: the window's
// refresh is answered 503 with Retry-After, which it shows as a busy service (not as offline);
// once places are free again, the synchronisation tries again by itself and sends what waited.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chapterDocument, serviceClient, writeBook } from './machine.mjs';

const support = await import('./support.mjs').catch(() => null);
const skip = support ? (await support.serviceSkipReason?.()) || (support.Service ? false : 'the window helpers have no Service') : 'the shared window-test helpers are missing';
const author = { email: 'affluence@example.fr', username: 'affluence', password: 'Affluence-2026' };
const base = support ? `http://localhost:${support.servicePort}/` : '';
// Few places per address, and kept-alive connections closed soon, so that the test can take all
// of them from the window's own address.
const kCap = 8;
const kBusyTexts = ["Le service d'écriture est très sollicité ; réessayez dans un instant.", 'The writing service is busy; try again in a moment.'];

let service = null;
let app = null;
const held = [];

before(async () => {
  if (skip) return;
  service = new support.Service();
  writeFileSync(join(service.data, 'service.json'), JSON.stringify({ maxConnectionsPerAddress: kCap, idleSeconds: 1, argon2MemoryKib: 1024, argon2Passes: 1 }));
  await service.start();
  app = await support.signedInAuthor(service, author);
  await app.waitIn('return window.__pennoxSync ? true : null', 'the synchronisation driver of the window');
});

after(async () => {
  for (const s of held) s.destroy();
  await app?.end();
  await service?.remove();
});

/**
 * One connection from 127.0.0.1 with an unfinished request (the service holds it, waiting for the
 * rest): resolves whether the service took it. A refusal (503) is taken as soon as it is in; a
 * connection still open with nothing answered after `quietMs` is judged taken, and marked `lost`
 * if an answer or a close comes later.
 */
function holdOne(port, quietMs = 300) {
  return new Promise((resolve) => {
    const socket = connect({ port, host: '127.0.0.1', localAddress: '127.0.0.1' });
    let answer = '';
    let settled = false;
    const settle = () => {
      if (settled) {
        // An answer or a close after it was judged taken: it was not.
        socket.lost = true;
        return;
      }
      settled = true;
      clearTimeout(quiet);
      const taken = socket.readyState === 'open' && answer === '';
      if (taken) held.push(socket);
      else socket.destroy();
      resolve({ taken, answer });
    };
    const quiet = setTimeout(settle, quietMs);
    socket.on('error', settle);
    socket.on('close', settle);
    socket.on('data', (d) => {
      answer += d;
      // The whole refusal (headers and the small body) before the service closes.
      if (answer.includes('\r\n\r\n')) settle();
    });
    socket.on('connect', () => socket.write('GET /changelog/latest?product=x&lang=fr HTTP/1.1\r\nHost: 127.0.0.1\r\n'));
  });
}

/**
 * Takes every place of the address (bounded): answers the 503 that the next connection got once
 * this test holds them all. Places that other clients of the address still hold (the window's and
 * this test's kept-alive connections, which the service closes after a second idle) are waited
 * for, one poll after another, until they are ours.
 */
function fillAddress(port) {
  // A place judged taken whose refusal came after its quiet time (a busy machine) was never ours:
  // it is taken again.
  const dropLost = () => {
    const lost = held.filter((s) => s.lost);
    for (const s of lost) {
      held.splice(held.indexOf(s), 1);
      s.destroy();
    }
    return lost.length > 0;
  };
  return app.session.waitFor(async () => {
    while (held.length < kCap) if (!(await holdOne(port)).taken) return null;
    if (dropLost()) return null;
    // Held them all, the next one must be refused: its answer is waited for (bounded), not judged
    // by a quiet time.
    const { taken, answer } = await holdOne(port, 10000);
    if (dropLost()) return null;
    assert.equal(taken, false, `the service took more than ${kCap} connections of one address`);
    return answer;
  }, `all ${kCap} places of the address`, 20000);
}

const inPage = (body) => app.inPage(body);
const alerts = () => inPage("return [...document.querySelectorAll('[data-alert]')].map((a) => a.innerText)");

test('a service busy for this address: the window says so, stays online, and sends what waited once it can', { timeout: 120000 }, async (t) => {
  if (skip) return t.skip(skip);
  const token = await serviceClient(base).request('POST login', { email: author.email, password: author.password });
  const server = serviceClient(base, token);
  const invoke = async (cmd, args = {}) => {
    const answer = await inPage(`return window.__PENNOX__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)}).then((ok) => ({ ok }), (err) => ({ err: String(err) }));`);
    if (answer && 'err' in answer) throw new Error(`${cmd}: ${answer.err}`);
    return answer?.ok;
  };
  // A book on both sides.
  const ids = await writeBook(invoke, { title: 'L’affluence', chapters: 1, series: false });
  assert.equal(await inPage(`return window.__pennoxSync.books.upload(${JSON.stringify(ids.bookId)})`), true);
  assert.equal(await inPage('return window.__pennoxSync.refresh()'), true);

  // Every place is taken, once the window's kept-alive connections have closed.
  const refusal = await fillAddress(support.servicePort);
  assert.match(refusal, /^HTTP\/1\.1 503 /, refusal);
  assert.match(refusal, /\r\nRetry-After: \d+\r\n/i, refusal);

  // A chapter written meanwhile; the refresh meets the busy service.
  const text = chapterDocument(90, 'affluence');
  await invoke('save_chapter_content', { data: { chapterId: ids.chapterIds[0], version: 2, content: text, totalWordCount: 90 } });
  assert.equal(await inPage('return window.__pennoxSync.refresh()'), false);
  const shown = await alerts();
  assert.ok(shown.some((a) => kBusyTexts.some((b) => a.includes(b))), JSON.stringify(shown));
  assert.equal(await inPage('return window.__pennoxSync.offline()'), false);
  await app.shot?.('busy-service');

  // Places free again: the driver's own retry refreshes and sends the chapter, with no click.
  for (const s of held.splice(0)) s.destroy();
  const sent = async () => {
    const stored = await server.request('GET chapter/content', { chapterid: ids.chapterIds[0], version: 2 }).catch(() => null);
    return JSON.stringify(stored ?? '').includes('affluence0') ? true : null;
  };
  const arrived = await app.session.waitFor(sent, 'the chapter on the service', 20000).catch(() => false);
  assert.equal(arrived, true, `the chapter did not reach the service: ${JSON.stringify(await alerts())}`);
});
