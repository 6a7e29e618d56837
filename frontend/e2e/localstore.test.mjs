// This computer's library and keyring when they fail, in the real window against the real back end
// and the real writing service: a damaged, empty or wrongly keyed library is named and left as it
// was (never shown as an empty one), a full disk still opens a chapter and still starts, and a
// locked keyring is said to be locked (never taken for a missing token or key).
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { closeSync, mkdirSync, openSync, readdirSync, readFileSync, readlinkSync, realpathSync, renameSync, truncateSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { runBounded } from './bounded.mjs';
import { App, PENNOX_BINARY, Service, serviceSkipReason, signedInAuthor } from './support.mjs';
// What the writer reads of a full disk: the notice of a memory not kept, or an error caused by it.
const kDiskFull = /Le disque de cet ordinateur est plein : le dernier (chapitre ouvert|compte connecté) n'a pas pu être noté|\(database or disk is full\)/;
// Other writes of the start fail on that disk too and say so first; the notice follows them.
const diskFullAlert = () =>
  app.waitIn(`const a = document.querySelector('[data-alert="error"]'); return a && ${kDiskFull}.test(a.innerText) ? a.innerText : null;`, 'the full disk told', 20000);

const appEnv = JSON.parse(process.env.E2E_APP_ENV ?? '{}');
let skip = await serviceSkipReason();
if (!skip && !appEnv.XDG_DATA_HOME) skip = 'the application environment is unknown';
// The small full disk is a tmpfs of its own, which only root may mount.
if (!skip && runBounded('sh', ['-c', 'test "$(id -u)" = 0 && command -v mount && command -v gdbus && command -v secret-tool']).status !== 0) {
  skip = 'needs root (to mount a small file system), gdbus and secret-tool';
}
if (skip) console.log(`e2e localstore: skipped: ${skip}`);

const dataDir = join(appEnv.XDG_DATA_HOME ?? '/nonexistent', 'com.ostrane.pennox.desktop');
const author = { email: 'ines@example.org', username: 'Inès', password: 'Plume-de-sel 4' };
const service = new Service();
let app;
let bus = null;
const mounts = [];

function run(cmd, args, env = {}) {
  const r = runBounded(cmd, args, { encoding: 'utf8', timeout: 20000, env: { ...process.env, ...env } });
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

// The session bus of the program the driver started in this file's home: its keyring is there.
function programBus() {
  const exe = realpathSync(PENNOX_BINARY);
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) !== exe) continue;
      const env = readFileSync(`/proc/${name}/environ`, 'latin1').split('\0');
      if (!env.includes(`HOME=${appEnv.HOME}`)) continue;
      return env.find((v) => v.startsWith('DBUS_SESSION_BUS_ADDRESS='))?.slice('DBUS_SESSION_BUS_ADDRESS='.length) ?? null;
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

const onBus = (cmd, args) => run(cmd, args, { DBUS_SESSION_BUS_ADDRESS: bus });

// Ends the program and waits (bounded) until it is gone: its files are then ours to change.
async function endProgram() {
  await app.end();
  for (let i = 0; i < 100 && programBus(); i++) await new Promise((r) => setTimeout(r, 100));
  assert.equal(programBus(), null, 'the program is still running');
}

// The library whole in its own file: what its write-ahead log held is folded in.
function foldLog(file) {
  run('sqlite3', [file, 'PRAGMA wal_checkpoint(TRUNCATE);']);
  for (const companion of ['-wal', '-shm']) runBounded('rm', ['-f', file + companion]);
}

const libraryFile = () => {
  const name = readdirSync(dataDir).find((f) => /^ostrane-local-.+\.db$/.test(f));
  assert.ok(name, 'the library file');
  return join(dataDir, name);
};
const userIdOf = (file) => /ostrane-local-(.+)\.db$/.exec(file)[1];

// What the restarted window shows first: the library refused, or the author signed in.
async function restartTo(what) {
  await app.restart();
  await app.mainWindow();
  return app.waitIn(
    `const f = document.getElementById('startup-failure');
     if (f) return { trouble: f.dataset.trouble ?? null, text: f.innerText, file: document.getElementById('local-store-file')?.innerText ?? null };
     const m = document.getElementById('main-frame');
     return m && m.dataset.connected === 'true' ? { signedIn: true } : null;`,
    what,
    30000,
  );
}

before(async () => {
  if (skip) return;
  // The data folder on a small file system of its own; the web view's own files stay outside,
  // so that filling it stands for a full disk as the store sees it.
  mkdirSync(dataDir, { recursive: true });
  run('mount', ['-t', 'tmpfs', '-o', 'size=24m,mode=0700', 'tmpfs', dataDir]);
  mounts.push(dataDir);
  const webview = join(dataDir, 'webview');
  const outside = join(appEnv.HOME, 'webview-outside');
  mkdirSync(webview, { recursive: true });
  mkdirSync(outside, { recursive: true });
  run('mount', ['--bind', outside, webview]);
  mounts.unshift(webview);
  await service.start();
  app = await signedInAuthor(service, author);
  bus = programBus();
  assert.ok(bus, "the program's session bus");
  // A prompt the secret service would show on this display is refused at once instead of waiting
  // for a hand that never comes (as a dismissed prompt would be).
  onBus('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.UpdateActivationEnvironment', "{'DISPLAY': ':99999', 'WAYLAND_DISPLAY': ''}"]);
});

after(async () => {
  await app?.end();
  await service.remove();
  for (const m of mounts) runBounded('umount', ['-l', m]);
});

test('a damaged, empty or wrongly keyed library is named, with its file, and left as it was', { skip }, async () => {
  await app.mainWindow();
  // A book kept only here: encrypted rows that only the library's key reads.
  for (let i = 0; i < 40; i++) {
    const made = await app.invoke('create_book', { data: { title: `Carnet ${i} ${'de la côte '.repeat(20)}` } });
    assert.ok('ok' in made, made.err);
  }
  const file = libraryFile();
  const userId = userIdOf(file);
  await endProgram();
  foldLog(file);
  const sound = readFileSync(file);
  const keyEntry = ['xdg:schema', 'com.ostrane.pennox.desktop', 'entry', `encryption_key:${userId}`];
  const key = onBus('secret-tool', ['lookup', ...keyEntry]);
  assert.equal(key.length, 128);
  const cases = [
    { kind: 'damaged', why: 'endommagé', damage: () => truncateSync(file, Math.floor(sound.length / 2)) },
    { kind: 'empty', why: 'vide', damage: () => truncateSync(file, 0) },
    {
      kind: 'wrong-key',
      why: "n'ouvre pas cette bibliothèque",
      damage: () => {
        onBus('secret-tool', ['clear', ...keyEntry]);
        run('sh', ['-c', `printf %s "$KEY" | secret-tool store --label=other ${keyEntry.join(' ')}`], {
          DBUS_SESSION_BUS_ADDRESS: bus,
          KEY: randomBytes(96).toString('base64'),
        });
      },
      mend: () => {
        onBus('secret-tool', ['clear', ...keyEntry]);
        run('sh', ['-c', `printf %s "$KEY" | secret-tool store --label=key ${keyEntry.join(' ')}`], { DBUS_SESSION_BUS_ADDRESS: bus, KEY: key });
      },
    },
  ];
  for (const c of cases) {
    for (const companion of ['-wal', '-shm']) runBounded('rm', ['-f', file + companion]);
    writeFileSync(file, sound);
    c.damage();
    const damaged = readFileSync(file);
    const shown = await restartTo(`the window after a ${c.kind} library`);
    assert.equal(shown.trouble, c.kind, JSON.stringify(shown));
    assert.match(shown.text, /La bibliothèque de cet ordinateur n'a pas pu être ouverte/);
    assert.ok(shown.text.includes(c.why), shown.text);
    assert.match(shown.text, /Rien n'a été modifié/);
    assert.match(shown.text, /service d'écriture/);
    assert.equal(shown.file, file);
    // Never an empty library in its place, nor the sign-in window.
    assert.equal(await app.inPage(`return document.getElementById('main-frame') ? 'frame' : null`), null);
    assert.deepEqual(readFileSync(file), damaged, `the ${c.kind} file was changed`);
    await app.shotThemes(`localstore-${c.kind}`);
    await endProgram();
    c.mend?.();
  }
  // The file put back: the library opens again.
  for (const companion of ['-wal', '-shm']) runBounded('rm', ['-f', file + companion]);
  writeFileSync(file, sound);
  assert.deepEqual(await restartTo('the window with the library put back'), { signedIn: true });
});

test('on a full disk a chapter of a book kept only here still opens, and the program still starts', { skip }, async () => {
  await app.mainWindow();
  const invoke = async (cmd, args) => {
    const r = await app.invoke(cmd, args);
    assert.ok('ok' in r, `${cmd}: ${r.err}`);
    return r.ok;
  };
  const bookId = await invoke('create_book', { data: { title: 'Le phare' } });
  const chapterId = await invoke('add_chapter', { data: { bookId, title: 'Un', chapterOrder: 1 } });
  const doc = { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'La lanterne veille.' }] }] };
  await invoke('save_chapter_content', { data: { chapterId, version: 2, content: doc, totalWordCount: 3 } });
  await invoke('get_whole_chapter', { data: { id: chapterId, version: 2, bookId } });
  // The disk fills up.
  const filler = openSync(join(dataDir, 'filler'), 'w');
  const block = Buffer.alloc(1 << 16, 1);
  try {
    for (;;) writeSync(filler, block);
  } catch (e) {
    assert.equal(e.code, 'ENOSPC');
  }
  closeSync(filler);
  await app.navigate(`/book/${bookId}/chapter/${chapterId}`);
  const text = await app.waitIn(
    `const t = document.querySelector('#chapter-editor')?.innerText ?? ''; return t.includes('La lanterne') ? t : null;`,
    'the chapter text on a full disk',
    30000,
  );
  assert.match(text, /La lanterne veille\./);
  // The address loads the page anew: the start notes the last account, the read the chapter; the
  // author hears of the full disk for one of them, or from the start's synchronisation, which
  // cannot keep its state either (its error then names the full disk as its cause).
  assert.match(await diskFullAlert(), kDiskFull);
  await app.shot('localstore-disk-full-chapter');

  // A start that cannot write the configuration goes on, and says why.
  await endProgram();
  assert.deepEqual(await restartTo('the window started on a full disk'), { signedIn: true });
  assert.match(await diskFullAlert(), kDiskFull);
  renameSync(join(dataDir, 'filler'), join(dataDir, 'filler-gone'));
  truncateSync(join(dataDir, 'filler-gone'), 0);
});

// Last: the keyring stays locked for the rest of this file (its password is not ours to give).
test('a locked keyring is said to be locked, never taken for a missing token or key', { skip }, async () => {
  await endProgram();
  onBus('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
    '--method', 'org.freedesktop.Secret.Service.Lock', "[objectpath '/org/freedesktop/secrets/collection/login']"]);
  const shown = await restartTo('the window with a locked keyring');
  assert.equal(shown.trouble, 'keyring-locked', JSON.stringify(shown));
  assert.match(shown.text, /Le trousseau de clés est verrouillé/);
  assert.match(shown.text, /déverrouiller/);
  assert.doesNotMatch(shown.text, /introuvable|missing/);
  // No sign-in window asks for the password: the token is there, behind the lock.
  const handles = await app.session.windowHandles();
  for (const h of handles) {
    await app.switchTo(h);
    assert.ok(!(await app.session.url()).includes('/login'), 'a sign-in window opened');
  }
  await app.mainWindow();
  await app.shotThemes('localstore-keyring-locked');
});
