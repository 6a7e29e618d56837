// The release notes of this version, shown once: closing them in any way remembers the version.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useModal } from '../../shared/modal';
import type { Changelog } from '../../api/service/types';
import { appConfig } from '../../api/config';
import { getLatestChangelog, kChangelogProduct } from '../../data/frame';
import { messageOf, useAlerts } from '../../shared/alerts';
import { changelogItems, changelogToShow, kChangelogSeenKey } from './changelogRules';

export function ChangelogDialog({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const { showError } = useAlerts();
  const [notes, setNotes] = useState<Changelog | null>(null);
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    getLatestChangelog()
      .then((answer) => {
        const shown = changelogToShow(answer, appConfig.appVersion, localStorage.getItem(kChangelogSeenKey));
        if (shown) setNotes(shown);
        else onDone();
      })
      .catch((e) => {
        showError(messageOf(e) || t('common.unknownError'));
        onDone();
      });
  }, [onDone, showError, t]);
  const close = () => {
    if (notes) localStorage.setItem(kChangelogSeenKey, notes.version);
    onDone();
  };
  useModal(box, close, notes !== null);
  if (!notes) return null;
  return (
    <div id="changelog-dialog" className="fixed inset-0 z-40 flex items-center justify-center bg-darkest-background/80" onClick={close}>
      <div ref={box} role="dialog" aria-modal="true" className="flex w-[32rem] flex-col gap-4 rounded-2xl bg-tertiary p-6 text-text-primary" onClick={(e) => e.stopPropagation()}>
        <span className="self-start rounded-full bg-primary px-3 py-1 text-xs font-semibold text-white">
          {t('changelog.badge')} · {notes.version}
        </span>
        {notes.title ? <h2 className="font-display text-2xl">{notes.title}</h2> : null}
        {notes.summary ? <p className="text-sm text-text-secondary">{notes.summary}</p> : null}
        <ul className="flex flex-col gap-2">
          {changelogItems(notes).map((item, i) => (
            <li key={i} className="flex items-start gap-2 text-sm">
              <span className="shrink-0 rounded bg-secondary px-2 py-0.5 text-xs text-text-secondary">{t(`changelog.types.${item.type}`)}</span>
              <span>{item.title}</span>
            </li>
          ))}
        </ul>
        <div className="flex justify-end gap-2">
          <a
            id="changelog-details"
            href={`${appConfig.baseUrl}changelog/${kChangelogProduct}/${notes.version}`}
            target="_blank"
            rel="noreferrer"
            className="rounded-lg px-4 py-2 text-primary"
            onClick={close}
          >
            {t('changelog.viewDetails')}
          </a>
          <button type="button" id="changelog-later" className="rounded-lg bg-primary px-4 py-2 text-white" onClick={close}>
            {t('changelog.later')}
          </button>
        </div>
      </div>
    </div>
  );
}
