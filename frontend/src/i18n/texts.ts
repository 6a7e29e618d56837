// The shape of a language's texts: the French table's tree with a text at every leaf, so that a
// language missing a key, or holding one French lacks, fails to compile. French has a plural form
// English lacks ("many", for millions); English may leave it out.
import type fr from './locales/fr';

type Widen<T> = {
  [K in keyof T as K extends `${string}_many` ? never : K]: T[K] extends string ? string : Widen<T[K]>;
} & { [K in keyof T as K extends `${string}_many` ? K : never]?: string };

export type Texts = Widen<typeof fr>;
