// Which release notes the changelog dialog shows.
import type { Changelog, ChangelogEntry } from '../../api/service/types';

export const kChangelogSeenKey = 'changelog_seen_version';
export const kMaxChangelogItems = 8;
const kTypes = new Set(['feature', 'improvement', 'fix', 'security', 'removal']);

/** Notes for this application version not yet closed; null when there is nothing to show. */
export function changelogToShow(answer: unknown, appVersion: string, seenVersion: string | null): Changelog | null {
  if (!answer || typeof answer !== 'object') return null;
  const notes = answer as Changelog;
  if (!notes.version || notes.version !== appVersion || notes.version === seenVersion) return null;
  return notes;
}

/** At most eight items, each of a known type. */
export function changelogItems(notes: Changelog): ChangelogEntry[] {
  return (Array.isArray(notes.items) ? notes.items : []).filter((i) => i && kTypes.has(i.type)).slice(0, kMaxChangelogItems);
}
