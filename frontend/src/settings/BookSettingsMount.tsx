// Where the frame puts the book settings dialog: its module loads the first time a panel is named.
import { useBookSettingsPanel } from '../shared/bookContext';
import { LazyBoundary, lazyModule } from '../shared/lazyModule';

const BookSettingsDialog = lazyModule(() => import('./BookSettingsDialog'), 'BookSettingsDialog');

export function BookSettingsMount() {
  const { panel } = useBookSettingsPanel();
  if (!panel) return null;
  return (
    <LazyBoundary>
      <BookSettingsDialog />
    </LazyBoundary>
  );
}
