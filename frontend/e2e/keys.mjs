// Real key events and the accessibility questions of the W3C driver, for the tests of the keyboard
// and of the names a screen reader hears.
import assert from 'node:assert/strict';

export const KEY = { SHIFT: '\uE008', CTRL: '\uE009', TAB: '\uE004', ENTER: '\uE007', ESC: '\uE00C', SPACE: ' ', DOWN: '\uE015' };

/** One driver call of `session` (an App's WebDriver session); answers its value. */
export async function driver(session, method, path, body) {
  const r = await fetch(`${session.base}/session/${session.id}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body && JSON.stringify(body),
  });
  const text = await r.text();
  assert.ok(r.ok, `${method} ${path}: ${r.status} ${text}`);
  return JSON.parse(text).value;
}

/**
 * Real key events to whatever has the focus (the driver's key actions; no element is focused
 * first): each entry a key, or keys held together ("\uE008+\uE004" is Shift+Tab).
 */
export async function press(session, ...keys) {
  const actions = [];
  for (const k of keys) {
    const held = k.length > 1 && k.includes('+') ? k.split('+') : [k];
    for (const m of held) actions.push({ type: 'keyDown', value: m });
    for (const m of [...held].reverse()) actions.push({ type: 'keyUp', value: m });
  }
  await driver(session, 'POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

/** WebKit's role and name of the element a driver reference names. */
export async function heard(session, element) {
  return { role: await driver(session, 'GET', `/element/${element}/computedrole`), name: await driver(session, 'GET', `/element/${element}/computedlabel`) };
}
