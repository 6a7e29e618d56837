// The library, the main window's first screen: fetched as soon as start-up finds a stored session,
// so that it is in by the time the author is signed in.
import { preloadableModule } from '../shared/lazyModule';

export const homeScreen = preloadableModule(() => import('../home/HomeScreen'), 'HomeScreen');

/** Start-up found a stored session: the window at the library fetches it meanwhile (settles once in, or failed). */
export function preloadHomeScreen(): Promise<unknown> | undefined {
  if (window.location.pathname !== '/') return undefined;
  // Its faces too (the text's and the headings'), read while the author is checked rather than by
  // the first layout of the library.
  if (typeof document !== 'undefined' && document.fonts) for (const face of ["1em 'Lora'", "1em 'ADLaM Display'"]) document.fonts.load(face).catch(() => {});
  const loading = homeScreen.preload();
  loading.catch(() => {});
  return loading;
}
