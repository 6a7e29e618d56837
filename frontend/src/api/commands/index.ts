// One wrapper per back-end command the front end calls, named after it in lower camel case.
export * from './session';
export * from './books';
export * from './worldbuilding';
export * from './series';
export * from './sync';
export type * from './types';
