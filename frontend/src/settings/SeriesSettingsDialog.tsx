// The series settings dialog: basic information, its books, the series' story elements, and
// deleting the series. A deletion waits for the mirror queue before the window reloads, so that
// the local copy loses the series too.
import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAlerts } from '../shared/alerts';
import { isFailure } from '../data/path';
import { useSeriesSettingsData } from '../data/seriesSettings';
import { waitForMirrorQueue } from '../sync/mirrorQueue';
import { seriesSettingsPanels } from './panels';
import { SettingsDialog } from './SettingsDialog';
import { ConfirmDialog, useFailure } from './ui';

export function SeriesSettingsDialog(props: { seriesId: string; name: string; onClose: () => void }) {
  const { t } = useTranslation();
  const [panel, setPanel] = useState(seriesSettingsPanels[0].id);
  const [confirming, setConfirming] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const { showSuccess } = useAlerts();
  const fail = useFailure();
  const data = useSeriesSettingsData(props.seriesId);

  const remove = async () => {
    setDeleting(true);
    try {
      if (isFailure(await data.remove())) {
        fail(null, 'seriesSetting.deleteError');
        setDeleting(false);
        setConfirming(false);
        return;
      }
      showSuccess(t('seriesSetting.deleteSuccess'));
      props.onClose();
      await waitForMirrorQueue();
      window.location.reload();
    } catch (e) {
      fail(e, 'seriesSetting.deleteError');
      setDeleting(false);
      setConfirming(false);
    }
  };

  return (
    <>
      <SettingsDialog
        testId="series-settings"
        title={props.name}
        owner={{ kind: 'series', seriesId: props.seriesId }}
        panels={seriesSettingsPanels}
        panel={panel}
        onPanel={setPanel}
        onClose={props.onClose}
        sideFooter={
          <button
            type="button"
            id="series-delete"
            className="flex w-full items-center gap-2 rounded-lg px-3 py-2 text-sm text-error hover:bg-error/10"
            onClick={() => setConfirming(true)}
          >
            <Trash2 size={16} />
            {t('seriesSetting.deleteSeries')}
          </button>
        }
      />
      {confirming && (
        <ConfirmDialog
          title={t('seriesSetting.deleteSeries')}
          message={t('seriesSetting.deleteConfirmMessage')}
          confirmLabel={t('common.delete')}
          busy={deleting}
          onConfirm={() => void remove()}
          onCancel={() => setConfirming(false)}
        />
      )}
    </>
  );
}
