// The records the wrappers take and answer, as the back end declares them (records.ts is generated
// from its record declarations by scripts/command-types.mjs).
export type * from './records';
