// Panels, editors, tools and forms are modules of their own, fetched the first time they show;
// the composition and the features load theirs through this.
import { createElement, lazy, Suspense, useState, type ComponentType, type LazyExoticComponent, type ReactNode } from 'react';

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;

/** A component loaded on first use from a named export of a separate module. */
export function lazyModule<M extends Record<K, AnyComponent>, K extends keyof M & string>(
  load: () => Promise<M>,
  name: K,
): LazyExoticComponent<M[K]> {
  return lazy(() => load().then((module) => ({ default: module[name] })));
}

/** Where a lazily loaded module shows; nothing is drawn while it loads. */
export function LazyBoundary({ children, fallback = null }: { children: ReactNode; fallback?: ReactNode }) {
  return <Suspense fallback={fallback}>{children}</Suspense>;
}

/**
 * A lazily loaded component that can be fetched ahead of its first use. Once fetched, a newly
 * mounted one draws at once instead of suspending, so the screen that waits on it shows without
 * the pause that follows a suspension. A mounted one keeps the way it was drawn (no remount).
 */
export function preloadableModule<M extends Record<K, AnyComponent>, K extends keyof M & string>(
  load: () => Promise<M>,
  name: K,
): { Component: AnyComponent; preload: () => Promise<unknown> } {
  let loaded: M[K] | undefined;
  let loading: Promise<{ default: M[K] }> | undefined;
  const preload = () =>
    (loading ??= load().then(
      (module) => {
        loaded = module[name];
        return { default: module[name] };
      },
      (e: unknown) => {
        loading = undefined; // a later use tries again
        throw e;
      },
    ));
  const Lazy: AnyComponent = lazy(preload);
  function Component(props: Record<string, unknown>) {
    const [ready] = useState<AnyComponent | undefined>(() => loaded);
    return createElement(ready ?? Lazy, props);
  }
  return { Component, preload };
}
