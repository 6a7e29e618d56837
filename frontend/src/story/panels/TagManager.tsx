// The tag manager view of the spells and notes panels: create, rename, recolour and delete tags.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TagOps } from '../../data/tags';
import { isFailure } from '../../data/path';
import { kDefaultTagColor } from './rules';
import { useFailure } from './usePanel';
import { buttonClass, ColorChoice, ConfirmDelete, DeleteButton, Empty, inputClass, quietButtonClass, TagChip, ViewBar, type Tag } from './ui';

type Group = 'spellTagManager' | 'noteTagManager';

export function TagManager(props: { group: Group; tags: Tag[]; ops: TagOps; onChanged: (tags: Tag[]) => void; onBack: () => void }) {
  const { t } = useTranslation();
  const { fail, succeed } = useFailure();
  const [name, setName] = useState('');
  const [color, setColor] = useState<string>(kDefaultTagColor);
  const [editing, setEditing] = useState<Tag | null>(null);
  const [deleting, setDeleting] = useState<Tag | null>(null);
  const g = props.group;
  const nameField = useRef<HTMLInputElement>(null);

  const create = async () => {
    if (!name.trim()) return;
    try {
      const tag = await props.ops.create(name.trim(), color);
      if (isFailure(tag) || !tag.id) return fail(null, 'common.unknownError');
      props.onChanged([...props.tags, { id: tag.id, name: tag.name ?? name.trim(), color: tag.color ?? color }]);
      setName('');
      // The add button is disabled with the field empty: the field takes the focus for the next tag.
      nameField.current?.focus();
      succeed(t(`${g}.successAdd`));
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };
  const save = async (tag: Tag) => {
    try {
      const ok = await props.ops.update(tag.id, tag.name.trim(), tag.color || kDefaultTagColor);
      if (isFailure(ok)) return fail(null, 'common.unknownError');
      props.onChanged(props.tags.map((x) => (x.id === tag.id ? tag : x)));
      setEditing(null);
      succeed(t(`${g}.successUpdate`));
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };
  const remove = async (tag: Tag) => {
    setDeleting(null);
    try {
      const ok = await props.ops.remove(tag.id);
      if (isFailure(ok)) return fail(null, 'common.unknownError');
      props.onChanged(props.tags.filter((x) => x.id !== tag.id));
      succeed(t(`${g}.successDelete`));
    } catch (e) {
      fail(e, 'common.unknownError');
    }
  };

  return (
    <div className="flex min-h-0 flex-col gap-3 overflow-y-auto" data-testid="tag-manager">
      <ViewBar onBack={props.onBack} />
      <h3 className="font-semibold">{t(`${g}.title`)}</h3>
      <div className="flex flex-col gap-2 rounded-lg bg-secondary/40 p-3">
        <input
          ref={nameField}
          data-testid="tag-manager-name"
          className={inputClass}
          value={name}
          placeholder={t(`${g}.tagNamePlaceholder`)}
          aria-label={t(`${g}.tagNamePlaceholder`)}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            void create();
          }}
        />
        <ColorChoice value={color} onChange={setColor} />
        <div className="flex items-center gap-2">
          <span className="text-xs text-text-secondary">{t(`${g}.preview`)}</span>
          <TagChip tag={{ id: '', name: name || t(`${g}.tagNamePlaceholder`), color }} />
          <div className="flex-1" />
          <button type="button" data-testid="tag-manager-add" className={buttonClass} disabled={!name.trim()} onClick={() => void create()}>
            {t(`${g}.addTag`)}
          </button>
        </div>
      </div>
      {props.tags.length === 0 && <Empty title={t(`${g}.noTags`)} />}
      <ul className="flex flex-col gap-2">
        {props.tags.map((tag) =>
          editing?.id === tag.id ? (
            <li key={tag.id} className="flex flex-col gap-2 rounded-lg border border-secondary p-2">
              <input data-testid="tag-manager-rename" className={inputClass} value={editing.name} onChange={(e) => setEditing({ ...editing, name: e.target.value })} />
              <ColorChoice value={editing.color || kDefaultTagColor} onChange={(c) => setEditing({ ...editing, color: c })} />
              <div className="flex justify-end gap-2">
                <button type="button" className={quietButtonClass} onClick={() => setEditing(null)}>
                  {t('common.cancel')}
                </button>
                <button type="button" data-testid="tag-manager-save" className={buttonClass} disabled={!editing.name.trim()} onClick={() => void save(editing)}>
                  {t('common.save')}
                </button>
              </div>
            </li>
          ) : (
            <li key={tag.id} className="flex items-center gap-2">
              <button type="button" title={t(`${g}.editTag`)} onClick={() => setEditing({ ...tag })}>
                <TagChip tag={tag} />
              </button>
              <div className="flex-1" />
              <DeleteButton testid="tag-manager-delete" label={t(`${g}.delete`)} onClick={() => setDeleting(tag)} />
            </li>
          ),
        )}
      </ul>
      {deleting && (
        <ConfirmDelete
          title={t(`${g}.deleteTagTitle`)}
          name={deleting.name}
          message={t(`${g}.confirmDelete`)}
          onCancel={() => setDeleting(null)}
          onConfirm={() => void remove(deleting)}
        />
      )}
    </div>
  );
}
