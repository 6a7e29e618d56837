// The front end's one way to run a back-end command. Every failure becomes an ordinary Error whose
// message is the back end's text (or the shell's own, e.g. "Command nope not found").
import { bridge } from './bridge';
import type { CommandName, CommandResults } from './commands/records';

/** Argument object of a command: always an object; top-level keys or one `data` payload. */
export type CommandArgs = Record<string, unknown>;

/** Turns whatever a failed invocation rejected with into an Error, keeping the text unchanged. */
export function toCommandError(value: unknown): Error {
  if (value instanceof Error) return value;
  if (typeof value === 'string') return new Error(value);
  if (typeof value === 'object' && value !== null && 'message' in value) {
    return new Error(String((value as { message: unknown }).message));
  }
  return new Error(String(value));
}

/**
 * Invokes `command` with `args` (none: an empty object) and resolves to its JSON result unchanged.
 * No retry and no time-out: a command that never answers leaves the promise pending.
 */
export function callCommand<C extends CommandName>(command: C, args?: CommandArgs): Promise<CommandResults[C]>;
/** A command named at run time (the mirror queue's replay): its answer is not known statically. */
export function callCommand(command: string, args?: CommandArgs): Promise<unknown>;
export async function callCommand(command: string, args?: CommandArgs): Promise<unknown> {
  try {
    return await bridge().invoke(command, args ?? {});
  } catch (e) {
    throw toCommandError(e);
  }
}
