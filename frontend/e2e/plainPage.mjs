// The key benchmarks' baseline and clock. The baseline: a plain editable page of the same
// paragraphs in the same window, laid over the chapter page's scroller and drawn as the chapter
// page is (its face, size, line height, padding, colours, paragraph spacing and indent, its width),
// so that a key on it and a key in the editor differ only by what the editor does. The clock: one
// entry per key on either page, timed the same way for both.

/** For `app.inPage` with `[paragraphs]`: builds #plain-page (hidden) over the chapter page's place. */
export const buildPlainPage = `
  const scroller = document.querySelector('.page-scroll');
  const frame = document.querySelector('.page-frame');
  const ours = document.querySelector('#chapter-editor');
  const para = ours.querySelector('p');
  const box = scroller.getBoundingClientRect();
  const copy = (from, to, names) => { const s = getComputedStyle(from); for (const n of names) to.style.setProperty(n, s.getPropertyValue(n)); };
  const outer = document.createElement('div');
  outer.id = 'plain-scroll';
  outer.style.cssText = 'position:fixed;overflow-y:auto;z-index:100;display:none;box-sizing:border-box';
  Object.assign(outer.style, { left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px' });
  copy(scroller, outer, ['padding-top', 'padding-right', 'padding-bottom', 'padding-left', 'background-color']);
  const inner = document.createElement('div');
  copy(frame, inner, ['max-width', 'margin-left', 'margin-right']);
  const page = document.createElement('div');
  page.id = 'plain-page';
  page.contentEditable = 'true';
  page.spellcheck = false;
  copy(ours, page, ['padding-top', 'padding-right', 'padding-bottom', 'padding-left', 'min-height', 'border-radius', 'outline-style', 'white-space', 'overflow-wrap', 'font-family', 'font-size', 'line-height', 'font-variant-ligatures', 'font-feature-settings', 'background-color', 'color']);
  for (const text of arguments[0]) {
    const p = document.createElement('p');
    p.textContent = text;
    if (para) copy(para, p, ['margin-top', 'margin-bottom', 'text-indent']);
    page.appendChild(p);
  }
  inner.appendChild(page);
  outer.appendChild(inner);
  document.body.appendChild(outer);
  return true;`;

/** Script lines that show, hide and remove the plain page. */
export const showPlainPage = `document.getElementById('plain-scroll').style.display = '';`;
export const hidePlainPage = `document.getElementById('plain-scroll').style.display = 'none';`;
export const removePlainPage = `document.getElementById('plain-scroll').remove();`;

/**
 * For `app.inPage`: from now on every key on the chapter page goes to `window.__lat.ours`, every
 * key on the plain page to `window.__lat.plain`, each as { dispatch (the key's wait for the window,
 * after whatever task ran when it came), handlers (the window's and the page's keydown handlers
 * before this one), work (until the key's own handling is over: the next task), frame (until the
 * next frame can show it) } in ms from the key's own time stamp.
 */
export const listenKeyTimes = `
  window.__lat = { ours: [], plain: [] };
  window.addEventListener('keydown', () => { window.__keyAt = performance.now(); }, true);
  const listen = (el, list) => el.addEventListener('keydown', (e) => {
    const t0 = e.timeStamp;
    const entry = { dispatch: window.__keyAt - t0, handlers: performance.now() - window.__keyAt };
    list.push(entry);
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { entry.work = performance.now() - t0; };
    ch.port2.postMessage(0);
    requestAnimationFrame(() => { entry.frame = performance.now() - t0; });
  });
  listen(document.querySelector('#chapter-editor'), window.__lat.ours);
  listen(document.getElementById('plain-page'), window.__lat.plain);
  return true;`;
