// What the window knows of chapter texts that are not stored yet: the saves on their way and the
// last one stored of each version (so that a version read while its save travels never brings
// back the older text), and the leaving of the open version, which starts its save as soon as
// another version is chosen. The texts themselves are kept as drafts on this computer
// (data/chapterDrafts) until a save stores them.
import type { JSONContent } from '@tiptap/core';
import { chapterDrafts, sameDocument } from '../data/chapterDrafts';
import { onWindowClose } from '../shared/windowClose';

export interface ChapterTarget {
  chapterId: string;
  version: number;
}

export interface SaveOnItsWay {
  target: ChapterTarget;
  /** The document the save sends. */
  doc: JSONContent;
  /** Settles (never rejects) once the save is answered, true when it was stored. */
  done: Promise<boolean>;
}

const keyOf = (t: ChapterTarget) => `${t.chapterId}\u0000${t.version}`;

// The newest save of each chapter version still waiting for its answer.
const onItsWay = new Map<string, SaveOnItsWay>();
// The newest save (by start) of each version that was stored, and when: the count of stored saves.
const lastStored = new Map<string, { doc: JSONContent; started: number; at: number }>();
let saveStarts = 0;
let storedSaves = 0;

// What the service is last known to hold of each version saved here (a save's answer, a read, a
// refresh's record) beside the newest save started of it: a save said not stored (failed, or
// unanswered in time) whose request reached the service anyway turns out stored once the service
// is known to hold its text, whichever of the two the window learns first.
const serviceTexts = new Map<string, string>();
const newestSaves = new Map<string, { text: string; started: number; stored: boolean }>();
const newestHeld = new Set<string>();
let allHeld = true;
const heldWatchers = new Set<() => void>();

function weigh(key: string): void {
  const newest = newestSaves.get(key);
  const there = serviceTexts.get(key);
  const held = newest !== undefined && (newest.stored || (there !== undefined && sameDocument(newest.text, there)));
  if (held) newestHeld.add(key);
  else newestHeld.delete(key);
  const all = newestHeld.size === newestSaves.size;
  if (all === allHeld) return;
  allHeld = all;
  heldWatchers.forEach((w) => w());
}

/** `text` is what the service holds of the version now (a read's answer, a refresh's record). */
export function serviceHolds(target: ChapterTarget, text: string): void {
  const key = keyOf(target);
  // Only a version saved here can have a save said not stored.
  if (!newestSaves.has(key)) return;
  serviceTexts.set(key, text);
  weigh(key);
}

/**
 * Whether the service is known to hold the text of every version's newest save: each was stored,
 * or its text is what the service was since found to hold.
 */
export function savesAllHeld(): boolean {
  return allHeld;
}

/** Forgets what is known of the saves' texts on the service (tests). */
export function forgetSavesHeld(): void {
  serviceTexts.clear();
  newestSaves.clear();
  newestHeld.clear();
  allHeld = true;
}

/** Calls `watch` whenever savesAllHeld may answer otherwise; answers the unsubscribe. */
export function watchSavesAllHeld(watch: () => void): () => void {
  heldWatchers.add(watch);
  return () => heldWatchers.delete(watch);
}

/** Records a save while it travels; answers the save's own promise. */
export function trackSave(target: ChapterTarget, doc: JSONContent, answer: Promise<boolean>): SaveOnItsWay {
  const key = keyOf(target);
  const started = ++saveStarts;
  const entry: SaveOnItsWay = { target, doc, done: answer.catch(() => false) };
  onItsWay.set(key, entry);
  newestSaves.set(key, { text: JSON.stringify(doc), started, stored: false });
  weigh(key);
  void entry.done.then((stored) => {
    if (onItsWay.get(key) === entry) onItsWay.delete(key);
    if (!stored) return;
    const newest = newestSaves.get(key);
    if (newest?.started === started) newest.stored = true;
    storedSaves++;
    const last = lastStored.get(key);
    if (!last || last.started < started) {
      lastStored.set(key, { doc, started, at: storedSaves });
      serviceTexts.set(key, JSON.stringify(doc));
    }
    weigh(key);
  });
  return entry;
}

/** A mark to take before a version's read: `storedSince` tells what was stored after it. */
export function saveMark(): number {
  return storedSaves;
}

/**
 * The version's text to open: what the read answered, unless a newer save of that version was
 * stored after `mark` (taken before the read began), which the read may not have seen.
 */
export function freshestContent(target: ChapterTarget, mark: number, content: string): string {
  const last = lastStored.get(keyOf(target));
  const freshest = last && last.at > mark ? JSON.stringify(last.doc) : content;
  serviceHolds(target, freshest);
  return freshest;
}

// The open version's leaving, registered by the editor that holds it.
let leaving: (() => void) | null = null;

export function onLeavingVersion(leave: () => void): () => void {
  leaving = leave;
  return () => {
    if (leaving === leave) leaving = null;
  };
}

/**
 * Another version or chapter was chosen: the open version's unsaved text starts saving now,
 * before the choice reads anything, so that the read comes after that save.
 */
export function leaveOpenVersion(): void {
  leaving?.();
}

export function savesOnTheirWay(): SaveOnItsWay[] {
  return [...onItsWay.values()];
}

// Closing the window keeps what typing left for a pause, then waits for the saves made on leaving
// a version (their text was kept as a draft when they started, so an unanswered one loses nothing).
onWindowClose({
  keep: () => chapterDrafts.flush(),
  store: async () => (await Promise.all(savesOnTheirWay().map((s) => s.done))).every(Boolean),
});

/** The newest save of this chapter version that has not been answered yet. */
export function saveOnItsWay(target: ChapterTarget): SaveOnItsWay | undefined {
  return onItsWay.get(keyOf(target));
}

/**
 * How long a version's read waits for a save of that version still on its way; a save slower than
 * this leaves the editor to show that save's document.
 */
export const kReadAfterSaveMs = 5000;

/**
 * Waits (at most `ms`) until no save of this chapter version is on its way, so that a read made
 * afterwards answers what that save stored. A save still travelling after `ms` is left to the
 * editor, which then shows that save's document instead of what the read answered.
 */
export async function savesAnswered(target: ChapterTarget, ms: number): Promise<void> {
  const deadline = Date.now() + ms;
  for (let entry = saveOnItsWay(target); entry; entry = saveOnItsWay(target)) {
    const left = deadline - Date.now();
    if (left <= 0) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    await Promise.race([entry.done, new Promise((r) => (timer = setTimeout(r, left)))]);
    clearTimeout(timer);
  }
}
