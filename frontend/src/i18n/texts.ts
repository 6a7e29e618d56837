// The shape of a language's texts: the French table's tree with a text at every leaf, so that a
// language missing a key, or holding one French lacks, fails to compile.
import type fr from './locales/fr';

type Widen<T> = { [K in keyof T]: T[K] extends string ? string : Widen<T[K]> };

export type Texts = Widen<typeof fr>;
