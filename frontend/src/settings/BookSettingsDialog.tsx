// The book settings dialog: opened by naming a panel (useBookSettingsPanel), closed with ''. The
// side list carries the switches of the book's optional editors and of its assistant.
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { useBookSettingsPanel, useCurrentBook, useFrameSetters, type CurrentBook } from '../shared/bookContext';
import { isFailure } from '../data/path';
import { useBookSettingsData } from '../data/bookSettings';
import { useOfflineMode } from '../session/OfflineMode';
import { bookSettingsPanels, type BookTool, type SettingsPanel } from './panels';
import { SettingsDialog } from './SettingsDialog';
import { Switch, useFailure } from './ui';

/** Whether the switch of `tool` is on for the book; the assistant counts as on unless switched off. */
export function toolIsOn(book: CurrentBook, tool: BookTool): boolean {
  return tool === 'lumora' ? book.lumoraEnabled !== false : Boolean(book.tools[tool]);
}

/** The book with one switch changed. */
export function withTool(book: CurrentBook, tool: BookTool, enabled: boolean): CurrentBook {
  return tool === 'lumora' ? { ...book, lumoraEnabled: enabled } : { ...book, tools: { ...book.tools, [tool]: enabled } };
}

export function BookSettingsDialog() {
  const { panel, setPanel } = useBookSettingsPanel();
  const { book } = useCurrentBook();
  if (!panel || !book) return null;
  return <OpenBookSettings book={book} panel={panel} setPanel={setPanel} />;
}

function OpenBookSettings({ book, panel, setPanel }: { book: CurrentBook; panel: string; setPanel: (id: string) => void }) {
  const { t } = useTranslation();
  const { setBook } = useFrameSetters();
  const { isCurrentlyOffline } = useOfflineMode();
  const { showError } = useAlerts();
  const fail = useFailure();
  const data = useBookSettingsData();

  const toggle = async (tool: BookTool, enabled: boolean) => {
    if (tool === 'lumora' && (isCurrentlyOffline() || book.localBook)) {
      showError(t('bookSettingOption.lumoraOffline'));
      return;
    }
    try {
      const answer = await data.setTool(book.bookId, tool, enabled);
      if (isFailure(answer)) fail(null, 'bookSettingOption.unknownError');
      else setBook((b) => (b && b.bookId === book.bookId ? withTool(b, tool, enabled) : b));
    } catch (e) {
      fail(e, 'bookSettingOption.unknownError');
    }
  };

  const switchOf = (p: SettingsPanel) =>
    p.tool ? (
      <Switch id={`tool-${p.tool}`} checked={toolIsOn(book, p.tool)} label={t(p.labelKey)} onChange={(on) => void toggle(p.tool!, on)} />
    ) : null;

  return (
    <SettingsDialog
      testId="book-settings"
      title={book.title}
      owner={{ kind: 'book', bookId: book.bookId }}
      panels={bookSettingsPanels}
      panel={panel}
      onPanel={setPanel}
      onClose={() => setPanel('')}
      sideExtra={switchOf}
    />
  );
}
