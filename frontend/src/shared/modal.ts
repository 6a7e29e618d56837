// What every dialog and menu over the frame does with the keyboard: focus moves into it when it
// opens, Tab and Shift+Tab stay inside it, Escape closes it (the topmost one only), and focus goes
// back to what was focused before it opened.
import { useEffect, useRef, type RefObject } from 'react';

const kFocusable = 'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

// The open ones, the last opened on top: only it answers the keys.
const open: symbol[] = [];

function focusables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(kFocusable)].filter((e) => e.getClientRects().length > 0);
}

/**
 * Keeps the keyboard in the element of `box` while `active` (default: while mounted). `onClose`,
 * when given, is what Escape does (a confirmation passes its Cancel); without it Escape does nothing
 * (a dialog that must be answered).
 */
export function useModal(box: RefObject<HTMLElement | null>, onClose?: () => void, active = true) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    if (!active) return;
    const me = Symbol('modal');
    open.push(me);
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const el = box.current;
    if (el && !el.contains(document.activeElement)) {
      const autofocus = el.querySelector<HTMLElement>('[autofocus], [data-autofocus]');
      const first = autofocus ?? focusables(el)[0];
      if (first) first.focus();
      else {
        if (!el.hasAttribute('tabindex')) el.tabIndex = -1;
        el.focus();
      }
    }
    const onKey = (e: KeyboardEvent) => {
      if (open[open.length - 1] !== me || !box.current) return;
      if (e.key === 'Escape' && close.current) {
        e.preventDefault();
        e.stopPropagation();
        close.current();
      } else if (e.key === 'Tab') {
        const items = focusables(box.current);
        if (items.length === 0) {
          e.preventDefault();
          return;
        }
        const first = items[0];
        const last = items[items.length - 1];
        const at = document.activeElement;
        if (e.shiftKey && (at === first || !box.current.contains(at))) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && (at === last || !box.current.contains(at))) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      const i = open.indexOf(me);
      if (i >= 0) open.splice(i, 1);
      // Back to the opener, unless focus has already gone somewhere on purpose.
      const at = document.activeElement;
      if (opener?.isConnected && (!at || at === document.body || box.current?.contains(at) || !at.isConnected)) opener.focus();
    };
  }, [active, box]);
}
