// What a test machine runs of the front end, bundled for node by machine.mjs: the engine, the data
// paths' runner with the mirror queue, the screens' edits, and the read back of rows changed online.
export * from '../src/sync/engine';
export { downloadInParts, downloadParts } from '../src/sync/parts';
export { runPathOp } from '../src/data/runPath';
export { MirrorQueueStore } from '../src/sync/mirrorStore';
export { readBack } from '../src/sync/readBack';
export { chapterRemoveOp, chapterSaveOp, characterOps, noteOps, seenTextsOf, seriesCharacterOps } from '../src/data/editOps';
