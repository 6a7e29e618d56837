import { spawnSync } from 'node:child_process';
import { expect, it } from 'vitest';

// The answer types must follow the back end's record declarations as they are in this tree.
it('records.ts matches the back end record declarations', () => {
  const run = spawnSync(process.execPath, ['scripts/command-types.mjs', '--check'], { encoding: 'utf8' });
  expect(run.stderr).toBe('');
  expect(run.status).toBe(0);
});
