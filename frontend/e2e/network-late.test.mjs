// Answers that come cut, foreign or late, in the real window behind a fault proxy on its service
// port, with a scripted model upstream of the real service: a chat answer cut on its way keeps its
// conversation and is marked incomplete; a captive portal's page in place of a chat answer is said
// and puts the service out of reach; a save said not saved whose request reached the service is
// said saved once the window learns it.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { jsonAnswer, portal } from './faultproxy.mjs';
import { networkCase, settles } from './networkCase.mjs';
import { serviceSkipReason } from './support.mjs';

const skip = await serviceSkipReason();

// ---- the model upstream: each chat turn answered in pieces, a short pause between them ----

const upstreamRequests = [];
const kAnswers = [
  ['Bonjour ', 'René, ', "l'aube se lève."],
  ['Le phare ', 'reste ', 'allumé.'],
];
const upstream = createHttpServer((req, res) => {
  let raw = '';
  req.on('data', (c) => (raw += c));
  req.on('end', async () => {
    const body = JSON.parse(raw || '{}');
    upstreamRequests.push(body);
    const turn = body.messages.filter((m) => m.role === 'user').length - 1;
    const pieces = kAnswers[Math.min(turn, kAnswers.length - 1)];
    res.writeHead(200, { 'content-type': 'text/event-stream' });
    for (const p of pieces) {
      res.write(`data: ${JSON.stringify({ choices: [{ index: 0, delta: { content: p } }] })}\n\n`);
      await new Promise((r) => setTimeout(r, 60));
    }
    res.end('data: [DONE]\n\n');
  });
});
if (!skip) await new Promise((r) => upstream.listen(0, '127.0.0.1', r));

const author = { email: 'retard@example.org', username: 'Retard', password: 'Quai-numero-7' };
let app;
const { service, proxy, serviceCall, makeBook, localText, serviceText } = networkCase(author, skip, async (c) => {
  app = c.app;
});
// The service reads its configuration when it starts, after this file's top level.
if (!skip) {
  const keyFile = join(service.data, 'assistant.key');
  writeFileSync(keyFile, 'test-key\n');
  writeFileSync(join(service.data, 'service.json'), JSON.stringify({ assistant: { url: `http://127.0.0.1:${upstream.address().port}/v1/chat/completions`, model: 'scripted', keyFile } }));
}
after(() => {
  upstream.closeAllConnections();
  upstream.close();
});

const js = (v) => JSON.stringify(v);
const kNotFromService = /ne vient pas du service d'écriture/;

async function openChapter(book) {
  await app.openChapter(book.bookId, book.chapterId);
  await app.waitFor('#main-frame[data-connected="true"]', 'the main window signed in', 30000);
  await app.dismissAlerts();
}

async function openChat(book) {
  await openChapter(book);
  await app.click('#panel-button-assistant');
  await app.waitFor('#chat-input', 'the chat');
}

const inputEnabled = () => app.waitIn(`const i = document.getElementById('chat-input'); const s = document.getElementById('chat-send'); return i && !i.disabled && s ? true : null`, 'the input enabled again');
async function send(text) {
  await app.fill('#chat-input', text);
  await app.waitIn(`return document.getElementById('chat-send')?.disabled === false ? true : null`, 'the send button');
  await app.click('#chat-send');
}
/** The chat as drawn: each message's role, text and whether it is marked incomplete. */
const drawnChat = () =>
  app.inPage(`return [...document.querySelectorAll('[data-testid="chat-messages"] li')].map((li) => ({
    role: li.dataset.role,
    text: (li.querySelector('[data-testid="model-message"]') ?? li.querySelector('p')).innerText.trim(),
    incomplete: Boolean(li.querySelector('[data-testid="generation-incomplete"]')),
  }))`);
const conversations = (book) => serviceCall('GET', 'lumora/conversations', { id: book.bookId });
const chatRequests = () => upstreamRequests.filter((r) => r.stream);

// The service's stream cut after its first piece of the answer (with all that came before it):
// then reset, or ended as if whole but without the rest.
function dechunked(text, head) {
  if (!/chunked/i.test(head.headers['transfer-encoding'] ?? '')) return text;
  const bytes = Buffer.from(text, 'utf8');
  const out = [];
  for (let at = 0; ; ) {
    const eol = bytes.indexOf('\r\n', at);
    const size = parseInt(bytes.subarray(at, eol).toString('latin1'), 16);
    if (!(size > 0)) break;
    out.push(bytes.subarray(eol + 2, eol + 2 + size));
    at = eol + 2 + size + 2;
  }
  return Buffer.concat(out).toString('utf8');
}
function cutAfterFirstPiece(how) {
  const rewrite = (body, head) => {
    const lines = dechunked(typeof body === 'string' ? body : JSON.stringify(body), head).split('\n');
    const first = lines.findIndex((l) => l.startsWith('data: {"content"'));
    const kept = `${lines.slice(0, first + 1).join('\n')}\n\n`;
    // Comment lines the reader skips, so that the reset comes after the kept events are through.
    return how === 'reset' ? kept + ': …\n'.repeat(4000) : kept;
  };
  return how === 'reset' ? { rewrite, reset: { answer: 6000 } } : { rewrite };
}

for (const how of ['reset', 'ended']) {
  test(`a chat answer cut on its way (${how}) stays marked incomplete, and the next message goes on in its conversation`, { skip }, async () => {
    const book = await makeBook(`Le quai ${how}`, 'Le train part.');
    await openChat(book);
    proxy.when('POST lumora/chatbot/send', cutAfterFirstPiece(how), { times: 1 });
    await send('Comment commencer ?');
    await inputEnabled();
    await app.waitIn(`return document.querySelector('[data-role="model"] [data-testid="generation-incomplete"]') ? true : null`, 'the answer marked incomplete');
    // The passing alert gone, the cut answer is still told apart from a finished one.
    await app.dismissAlerts();
    assert.deepEqual(await drawnChat(), [
      { role: 'user', text: 'Comment commencer ?', incomplete: false },
      { role: 'model', text: 'Bonjour', incomplete: true },
    ]);
    assert.match(await app.text('[data-testid="generation-incomplete"]'), /Réponse incomplète/);
    if (how === 'reset') await app.shotThemes('network-late-chat-incomplete');

    await send('Et ensuite ?');
    await app.waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 2 && /allumé/.test(m[1].innerText) ? true : null`, 'the second answer', 30000);
    // The model saw the first exchange, and the book has one conversation of the two messages.
    assert.deepEqual(
      chatRequests()
        .at(-1)
        .messages.slice(1)
        .map((m) => [m.role, m.content]),
      [
        ['user', 'Comment commencer ?'],
        ['assistant', "Bonjour René, l'aube se lève."],
        ['user', 'Et ensuite ?'],
      ],
    );
    const list = await conversations(book);
    assert.equal(list.length, 1, js(list));
    const stored = await serviceCall('GET', 'lumora/conversation', { id: list[0].id });
    assert.deepEqual(
      stored.messages.map((m) => m.type),
      ['user', 'model', 'user', 'model'],
    );
    assert.deepEqual(
      (await drawnChat()).map((m) => m.incomplete),
      [false, true, false, false],
    );
  });
}

// The service's stream with its first event's conversation replaced by `id`; the closing event
// keeps the service's own.
function firstNamed(id) {
  return {
    rewrite: (body, head) =>
      dechunked(typeof body === 'string' ? body : JSON.stringify(body), head)
        .split('\n')
        .map((line, i, all) => {
          if (!line.startsWith('data: {"conversationId"') || all.findIndex((l) => l.startsWith('data: {"conversationId"')) !== i) return line;
          return `data: ${js({ ...JSON.parse(line.slice(6)), conversationId: id })}`;
        })
        .join('\n'),
  };
}

test("a stream's first event naming a conversation not of the service's form is not taken; a refused message comes back in the input", { skip }, async () => {
  for (const [name, id] of [
    ['long', 'c'.repeat(300000)],
    ['object', { id: 'x' }],
    ['path', '../../id'],
  ]) {
    const book = await makeBook(`Le quai ${name}`, 'Le train part.');
    await openChat(book);
    proxy.when('POST lumora/chatbot/send', firstNamed(id), { times: 1 });
    await send('Comment commencer ?');
    await app.waitIn(`const m = document.querySelector('[data-testid="model-message"]'); return m && /aube se lève/.test(m.innerText) ? true : null`, `the first answer (${name})`, 30000);
    await inputEnabled();
    await send('Et ensuite ?');
    await app.waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 2 && /allumé/.test(m[1].innerText) ? true : null`, `the second answer (${name})`, 30000);
    // The second message went on in the conversation the service named.
    const list = await conversations(book);
    assert.equal(list.length, 1, `${name}: ${js(list)}`);
    const stored = await serviceCall('GET', 'lumora/conversation', { id: list[0].id });
    assert.deepEqual(
      stored.messages.map((m) => m.type),
      ['user', 'model', 'user', 'model'],
      name,
    );
  }
  // Refused by the service: the message is not drawn as sent, and is back in the input.
  await inputEnabled();
  await app.dismissAlerts();
  proxy.when('POST lumora/chatbot/send', { respond: jsonAnswer({ message: 'Conversation introuvable.' }, 404) }, { times: 1 });
  await send('Et la fin ?');
  assert.equal((await app.alertText('error')).trim(), 'Conversation introuvable.');
  await inputEnabled();
  assert.equal(await app.inPage(`return document.getElementById('chat-input').value`), 'Et la fin ?');
  assert.deepEqual(
    (await drawnChat()).map((m) => m.text),
    ['Comment commencer ?', "Bonjour René, l'aube se lève.", 'Et ensuite ?', 'Le phare reste allumé.'],
  );
});

test('a new chat whose answer is cut before its first event shows the question unanswered, and the next one apart, as the service keeps them', { skip }, async () => {
  const book = await makeBook('Le quai coupé', 'Le train part.');
  await openChat(book);
  // The service takes the message and starts its conversation; nothing of its answer comes back.
  proxy.when('POST lumora/chatbot/send', { reset: { answer: 0 } }, { times: 1 });
  await send('Comment commencer ?');
  await app.alertText('error');
  await inputEnabled();
  await app.dismissAlerts();
  await send('Et ensuite ?');
  await app.waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 1 && /aube se lève/.test(m[0].innerText) ? true : null`, 'the answer', 30000);
  const drawn = await app.inPage(`return [...document.querySelectorAll('[data-testid="chat-messages"] li')].map((li) =>
    [li.dataset.role, li.querySelector('[data-testid="chat-unanswered"]') ? 'unanswered' : '', (li.querySelector('[data-testid="model-message"]') ?? li.querySelector('p')).innerText.trim()])`);
  assert.deepEqual(drawn, [
    ['user', 'unanswered', 'Comment commencer ?'],
    ['apart', '', 'Nouvelle conversation'],
    ['user', '', 'Et ensuite ?'],
    ['model', '', "Bonjour René, l'aube se lève."],
  ]);
  await app.shotThemes('network-late-chat-unanswered');
  // The service holds the same: the cut question in one conversation (with the answer this window
  // never received), the next exchange in another, answered without the first.
  assert.deepEqual(
    chatRequests()
      .at(-1)
      .messages.slice(1)
      .map((m) => [m.role, m.content]),
    [['user', 'Et ensuite ?']],
  );
  const held = [];
  for (const c of await conversations(book)) held.push((await serviceCall('GET', 'lumora/conversation', { id: c.id })).messages.map((m) => m.message));
  assert.deepEqual(held.map((m) => m[0]).sort(), ['Comment commencer ?', 'Et ensuite ?']);
  assert.deepEqual(held.find((m) => m[0] === 'Et ensuite ?'), ['Et ensuite ?', "Bonjour René, l'aube se lève."]);
});

test("a captive portal's page in place of a chat answer is said, puts the service out of reach and starts the probes", { skip }, async () => {
  const book = await makeBook('La gare', 'Le train part.');
  await openChat(book);
  await app.inPage(`window.__saidUnreachable = false;
    new MutationObserver(() => { if (document.getElementById('offline-toggle')?.dataset.state === 'unreachable') window.__saidUnreachable = true; })
      .observe(document.body, { subtree: true, attributes: true, childList: true });
    return true;`);
  const probes = proxy.seen('GET changelog/latest');
  proxy.when('POST lumora/chatbot/send', { respond: portal() }, { times: 1 });
  await send('Où est le quai ?');
  const said = await app.alertText('error');
  assert.match(said, kNotFromService);
  assert.doesNotMatch(said, /Wi-Fi|DOCTYPE|html/i, said);
  await app.waitIn(`return window.__saidUnreachable || null`, 'the top bar to say the service cannot be reached', 15000);
  await proxy.waitForRequest('GET changelog/latest', { count: probes + 1, ms: 20000 });
  // The question stays, unanswered; nothing of the page is drawn as an answer.
  await inputEnabled();
  assert.deepEqual(await drawnChat(), [{ role: 'user', text: 'Où est le quai ?', incomplete: false }]);
  await app.shotThemes('network-late-chat-portal');
  await app.dismissAlerts();
  // The network whole again, the chat goes on.
  await send('Et maintenant ?');
  await app.waitIn(`const m = document.querySelectorAll('[data-testid="model-message"]'); return m.length === 1 && /aube se lève/.test(m[0].innerText) ? true : null`, 'the answer', 30000);
});

const typeAtEnd = (text) => app.typeAtEnd(text);

test('a save said not saved whose request reached the service is said saved once the refresh finds its text there', { skip, timeout: 180000 }, async () => {
  const book = await makeBook('Le retard', 'Le train part.');
  await openChapter(book);
  await typeAtEnd(' Il arrive en retard.');
  const want = 'Le train part. Il arrive en retard.';
  // The saves reach the service, which stores them, and their answers stall on the way back; the
  // other requests go through.
  proxy.when('POST chapter/content', { stall: { atByte: 0, ms: Infinity } });
  await app.keys('#chapter-editor', '\uE009s\uE009');
  await app.waitFor('#editor-not-saved', 'the editor saying it is not saved', 20000);
  await settles(() => serviceText(book), want, 'the text on the service');
  // The window gives up waiting and finds the service out of reach; once it answers again, the
  // refresh finds the text there: not saved no longer, though no save was answered.
  await app.waitGone('#editor-not-saved', 'the mark to go', 60000);
  assert.ok(proxy.log.filter((r) => r.method === 'POST' && r.path === 'chapter/content').every((r) => r.outcome !== 'answered'), 'no save answered');
  const shown = await app.inPage(`return { text: document.querySelector('#chapter-editor').editor.getText(), alerts: [...document.querySelectorAll('[data-alert]')].map((a) => a.innerText) }`);
  assert.equal(shown.text, want);
  await app.shotThemes('network-late-save-held');
  // The network whole again: the mark stays away, and the text is on both sides.
  proxy.clear();
  proxy.release();
  await app.keys('#chapter-editor', '\uE009s\uE009');
  await settles(() => localText(book), want, 'the text on this machine');
  assert.equal(await app.inPage(`return document.getElementById('editor-not-saved') ? 'shown' : 'gone'`), 'gone');
  assert.equal(await serviceText(book), want);
});
