// What every dialog and menu over the frame does with the keyboard: focus moves into it when it
// opens, Tab and Shift+Tab stay inside it, Escape closes it (the topmost one only), and focus goes
// back to what was focused before it opened.
import { useEffect, useRef, type RefObject } from 'react';

const kFocusable = 'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

// WebKitGTK gives Shift+Tab (X's ISO_Left_Tab) the key "Unidentified"; its code and key code are Tab's.
const isTab = (e: KeyboardEvent) => e.key === 'Tab' || e.code === 'Tab' || e.keyCode === 9;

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
      } else if (isTab(e)) {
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
    // Whatever moves focus behind the topmost one (a key the engine handles itself, a script)
    // puts it back inside, on the control it left.
    let inside: HTMLElement | null = null;
    const onFocus = (e: FocusEvent) => {
      const el = box.current;
      if (open[open.length - 1] !== me || !el || !(e.target instanceof Node)) return;
      if (el.contains(e.target)) {
        if (e.target instanceof HTMLElement) inside = e.target;
        return;
      }
      // A dialog opened above this one from a portal or a toast's button is not behind it.
      if (e.target instanceof Element && e.target.closest('[aria-modal="true"], [data-alert]')) return;
      const back = inside?.isConnected && el.contains(inside) ? inside : (focusables(el)[0] ?? el);
      back.focus();
    };
    document.addEventListener('keydown', onKey, true);
    document.addEventListener('focusin', onFocus, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('focusin', onFocus, true);
      const i = open.indexOf(me);
      if (i >= 0) open.splice(i, 1);
      // Back to the opener, unless focus has already gone somewhere on purpose.
      const at = document.activeElement;
      if (opener?.isConnected && (!at || at === document.body || box.current?.contains(at) || !at.isConnected)) opener.focus();
    };
  }, [active, box]);
}

/**
 * A menu that does not hold the keyboard (the toolbar's "more" menu): while `open`, Escape closes
 * it (focus goes back to `opener` when it was in the menu), and so do focus going outside `box`
 * (the menu with its button) and a press of the mouse outside it.
 */
export function useMenuDismiss(box: RefObject<HTMLElement | null>, opener: RefObject<HTMLElement | null>, open: boolean, onClose: () => void) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const el = box.current;
    if (!open || !el) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      const wasIn = el.contains(document.activeElement);
      close.current();
      if (wasIn) opener.current?.focus();
    };
    const onLeave = (e: FocusEvent) => {
      if (!(e.relatedTarget instanceof Node) || !el.contains(e.relatedTarget)) close.current();
    };
    const onPress = (e: MouseEvent) => {
      if (!(e.target instanceof Node) || !el.contains(e.target)) close.current();
    };
    document.addEventListener('keydown', onKey);
    el.addEventListener('focusout', onLeave);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      el.removeEventListener('focusout', onLeave);
      document.removeEventListener('mousedown', onPress);
    };
  }, [box, opener, open]);
}

/** True when focus is nowhere in particular (the page itself): a screen just drawn may take it. */
export function focusIsLost(): boolean {
  const at = document.activeElement;
  return !at || at === document.body || at === document.documentElement;
}
