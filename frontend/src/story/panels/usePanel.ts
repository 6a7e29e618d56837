// What every panel reads of the frame: the open book, its tool switch, and the reporting of a
// failed step (the error's own text, else the panel's).
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { messageOf, useAlerts } from '../../shared/alerts';
import { useCurrentBook, type BookTools } from '../../shared/bookContext';
import { useSettingsOwner } from '../../settings/settingsFrame';

export function useFailure() {
  const { t } = useTranslation();
  const { showError, showSuccess } = useAlerts();
  const fail = useCallback(
    (error: unknown, fallbackKey: string) => {
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      showError(messageOf(error) || t(fallbackKey as any));
    },
    [showError, t],
  );
  return { fail, failText: showError, succeed: showSuccess };
}

/** The open book as the panels use it, and the storing of a list answer's `enabled` flag. */
export function usePanelBook(tool: keyof BookTools) {
  const { book, setBook } = useCurrentBook();
  const storeEnabled = useCallback(
    (enabled: boolean | undefined) => {
      if (typeof enabled !== 'boolean') return;
      setBook((b) => (b && b.tools[tool] !== enabled ? { ...b, tools: { ...b.tools, [tool]: enabled } } : b));
    },
    [setBook, tool],
  );
  return { book, enabled: book?.tools[tool] ?? false, storeEnabled };
}

/** The series whose settings dialog shows the panel, or null. */
export function useSeriesOwner(): string | null {
  const owner = useSettingsOwner();
  return owner?.kind === 'series' ? owner.seriesId : null;
}
