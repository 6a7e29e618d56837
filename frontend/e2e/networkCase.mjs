// What the browser files behind the fault proxy share: the real service behind the proxy on the
// window's service port, the window signed in, the back end's commands, the author's calls straight
// to the service (so that what is checked there never meets a fault), a book kept on both sides,
// and its texts read back on each side.
import assert from 'node:assert/strict';
import { after, afterEach, before } from 'node:test';
import { FaultProxy } from './faultproxy.mjs';
import { blockTexts, Service, servicePort, signedInAuthor } from './support.mjs';

export const doc = (...texts) => ({ type: 'doc', content: texts.map((text) => ({ type: 'paragraph', attrs: { textAlign: null }, content: [{ type: 'text', text }] })) });
export const plain = (d) => blockTexts(d).join('\n');

/** Waits (bounded) until `read` answers `want`; fails with what it last answered. */
export async function settles(read, want, what) {
  let last;
  for (let i = 0; i < 80; i++) {
    last = await read();
    if (JSON.stringify(last) === JSON.stringify(want)) return;
    await new Promise((r) => setTimeout(r, 250));
  }
  assert.deepEqual(last, want, what);
}

/**
 * Sets up a file's cases: the service and the proxy started and the window signed in as `author`
 * before them (`ctx.app`, `ctx.token`), then the file's own `ready(ctx)` (in the same hook: the
 * runner does not wait for one top-level hook before the next), the proxy's rules dropped after
 * each case, all ended after them.
 */
export function networkCase(author, skip, ready = async () => {}) {
  const behind = servicePort + 1;
  const service = new Service({ port: behind });
  const proxy = new FaultProxy(behind);
  const ctx = { app: null, token: '' };
  before(async () => {
    if (skip) return;
    await service.start();
    await proxy.start();
    ctx.app = await signedInAuthor(service, author);
    ctx.token = await ok('get_token');
    await ready(ctx);
  });
  afterEach(() => {
    proxy.clear();
    proxy.release();
  });
  after(async () => {
    await ctx.app?.end();
    await proxy.stop();
    await service.remove();
  });

  async function ok(cmd, args = {}) {
    const answer = await ctx.app.invoke(cmd, args);
    assert.ok(!('err' in answer), `${cmd}: ${answer.err}`);
    return answer.ok;
  }

  /** One request straight to the service, as the author; `query` joins the path's own. */
  async function serviceCall(method, path, query = {}, body) {
    const url = new URL(path, `http://127.0.0.1:${behind}/`);
    url.searchParams.set('lang', 'fr');
    url.searchParams.set('plateforme', 'linux');
    for (const [k, v] of Object.entries(query)) url.searchParams.set(k, String(v));
    const init = { method, headers: { Authorization: `Bearer ${ctx.token}` }, signal: AbortSignal.timeout(10000) };
    if (body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }
    const response = await fetch(url, init);
    const text = await response.text();
    assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  /** A book with one chapter whose draft version holds `text`, kept here and (unless not `both`) on the service. */
  async function makeBook(title, text, { both = true } = {}) {
    const bookId = await ok('create_book', { data: { title, subTitle: '', summary: '' } });
    const chapterId = await ok('add_chapter', { data: { bookId, title: 'Un', chapterOrder: 1 } });
    await ok('save_chapter_content', { data: { chapterId, version: 2, content: doc(text), totalWordCount: text.length, contentId: '' } });
    if (both) await serviceCall('POST', 'book/sync/upload', {}, { book: await ok('upload_book_to_server', { bookId }) });
    return { bookId, chapterId };
  }

  const localText = async (book, version = 2) => plain(await ctx.app.storedChapter(book.chapterId, book.bookId, version));
  async function serviceText(book, version = 2) {
    const c = await serviceCall('GET', 'chapter/whole', { bookid: book.bookId, id: book.chapterId, version });
    const content = c.chapterContent.content;
    return content ? plain(typeof content === 'string' ? JSON.parse(content) : content) : '';
  }

  return { ctx, service, proxy, behind, ok, serviceCall, makeBook, localText, serviceText };
}
