import { expect, it } from 'vitest';
import { localTroubleOf } from './localTrouble';

it('reads the trouble from the back end errors that carry one, and only from those', () => {
  const cases: [unknown, ReturnType<typeof localTroubleOf>][] = [
    [new Error('Keyring locked: the keyring that holds this application\'s secrets is locked and was not unlocked'), { kind: 'keyring-locked', file: '' }],
    [new Error('database disk image is malformed\n[library:damaged] /home/a b/ostrane-local-u1.db'), { kind: 'damaged', file: '/home/a b/ostrane-local-u1.db' }],
    [new Error('This key does not open the library of user u1: …\n[library:wrong-key] /d/ostrane-local-u1.db'), { kind: 'wrong-key', file: '/d/ostrane-local-u1.db' }],
    [new Error('The library file of user u1 is empty …\n[library:empty] /d/x.db'), { kind: 'empty', file: '/d/x.db' }],
    [new Error('Keyring read error: Keyring locked: no'), null],
    [new Error('[library:damaged] /d/x.db'), null],
    [new Error('No encryption key for user u1'), null],
    ['Keyring locked: a string, not an error', null],
  ];
  for (const [error, trouble] of cases) expect(localTroubleOf(error), String(error)).toStrictEqual(trouble);
});
