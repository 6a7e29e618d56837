// What the window knows of chapter texts that are not stored yet: the saves on their way (so a
// version read while its save travels never brings back the older text) and the texts whose save
// failed, kept in localStorage so that they come back, unsaved, after a restart too.
import type { JSONContent } from '@tiptap/core';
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

/** Records a save while it travels; answers the save's own promise. */
export function trackSave(target: ChapterTarget, doc: JSONContent, answer: Promise<boolean>): SaveOnItsWay {
  const key = keyOf(target);
  const entry: SaveOnItsWay = { target, doc, done: answer.catch(() => false) };
  onItsWay.set(key, entry);
  void entry.done.then(() => {
    if (onItsWay.get(key) === entry) onItsWay.delete(key);
  });
  return entry;
}

export function savesOnTheirWay(): SaveOnItsWay[] {
  return [...onItsWay.values()];
}

// Closing the window waits for the saves made on leaving a version; their text is kept first, so
// that a save still unanswered when the window closes loses nothing.
onWindowClose(async () => {
  const all = savesOnTheirWay();
  for (const s of all) keepUnsaved(s.target, s.doc);
  const results = await Promise.all(all.map((s) => s.done));
  return results.every(Boolean);
});

/** The newest save of this chapter version that has not been answered yet. */
export function saveOnItsWay(target: ChapterTarget): SaveOnItsWay | undefined {
  return onItsWay.get(keyOf(target));
}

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

// Texts whose save failed, by chapter version, in the web view's storage.
const kUnsavedKey = 'unsavedChapterText';

function readUnsaved(): Record<string, JSONContent> {
  try {
    const parsed = JSON.parse(localStorage.getItem(kUnsavedKey) ?? '{}') as unknown;
    return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Record<string, JSONContent>) : {};
  } catch {
    return {};
  }
}

function writeUnsaved(all: Record<string, JSONContent>): void {
  try {
    if (Object.keys(all).length === 0) localStorage.removeItem(kUnsavedKey);
    else localStorage.setItem(kUnsavedKey, JSON.stringify(all));
  } catch {
    // Storage full or refused: the text stays in the editor for this run.
  }
}

export function keepUnsaved(target: ChapterTarget, doc: JSONContent): void {
  writeUnsaved({ ...readUnsaved(), [keyOf(target)]: doc });
}

export function unsavedText(target: ChapterTarget): JSONContent | undefined {
  return readUnsaved()[keyOf(target)];
}

export function forgetUnsaved(target: ChapterTarget): void {
  const all = readUnsaved();
  if (!(keyOf(target) in all)) return;
  delete all[keyOf(target)];
  writeUnsaved(all);
}
