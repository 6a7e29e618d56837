// The confirmation before a book is deleted from its card; it says on which sides the book goes.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { BookSides } from '../data/library';
import { DialogButtons, HomeDialog } from './HomeDialog';

const kWhere = { local: 'bookList.deleteWhereLocal', server: 'bookList.deleteWhereServer', both: 'bookList.deleteWhereBoth' } as const;

export function DeleteBookDialog(props: { title: string; sides: BookSides; onConfirm: () => Promise<void>; onClose: () => void }) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    try {
      await props.onConfirm();
    } finally {
      setBusy(false);
    }
  };
  return (
    <HomeDialog id="delete-book-dialog" title={t('bookList.deleteTitle')} onClose={props.onClose} width="w-[28rem]">
      <p className="font-display text-lg">{props.title}</p>
      <p className="text-sm">{t('bookList.deleteMessage')}</p>
      <p id="delete-book-where" data-sides={props.sides} className="text-sm text-text-secondary">
        {t(kWhere[props.sides])}
      </p>
      <DialogButtons
        confirmId="delete-book-confirm"
        cancel={t('bookList.deleteCancel')}
        confirm={t('bookList.deleteConfirm')}
        onCancel={props.onClose}
        onConfirm={() => void confirm()}
        busy={busy}
        danger
      />
    </HomeDialog>
  );
}
