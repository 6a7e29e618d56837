// The five chapter versions, and those the version selector offers for a book.

export const kChapterVersions = [
  { version: 1, key: 'chapterVersions.prompt' },
  { version: 2, key: 'chapterVersions.draft' },
  { version: 3, key: 'chapterVersions.refine' },
  { version: 4, key: 'chapterVersions.review' },
  { version: 5, key: 'chapterVersions.final' },
] as const;

/** Without the assistant (switched off; absent counts as on) the prompt version is not offered. */
export function offeredVersions(lumoraEnabled: boolean | undefined) {
  return kChapterVersions.filter((v) => v.version !== 1 || lumoraEnabled !== false);
}

export type VersionKey = (typeof kChapterVersions)[number]['key'];

export function versionKey(version: number): VersionKey | null {
  return kChapterVersions.find((v) => v.version === version)?.key ?? null;
}
