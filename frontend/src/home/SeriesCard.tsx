// One series of the library: its cover (or an icon), its name and how many books it holds.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import { CardIcon } from './cardIcons';
import type { HomeSeries } from './library';

export const SeriesCard = memo(function SeriesCard(props: { series: HomeSeries; onOpen: (series: HomeSeries) => void }) {
  const { t } = useTranslation();
  const { series } = props;
  const count = series.books.length;
  return (
    <div
      data-testid="series-card"
      data-series-id={series.id}
      role="button"
      tabIndex={0}
      onClick={() => props.onOpen(series)}
      onKeyDown={(e) => e.key === 'Enter' && props.onOpen(series)}
      className="group relative flex w-44 cursor-pointer flex-col rounded-xl p-2 outline-none transition [contain-intrinsic-size:160px_261.33px] [content-visibility:auto] hover:bg-secondary/60 focus-visible:ring-2 focus-visible:ring-primary"
    >
      <div className="relative aspect-[3/4] w-full">
        {/* Two sheets behind the cover say "more than one book". The cover clips nothing: its image rounds its own corners. */}
        <div className="absolute inset-0 translate-x-2 -translate-y-1 rounded-lg bg-gray-dark/60" />
        <div className="absolute inset-0 translate-x-1 -translate-y-0.5 rounded-lg bg-gray-dark" />
        <div className="relative h-full w-full rounded-lg bg-gradient-to-br from-primary-dark/40 to-surface-gradient-dark shadow-md">
          {series.coverImage ? (
            <img src={series.coverImage} alt={series.name} className="h-full w-full rounded-lg object-cover" loading="lazy" decoding="async" />
          ) : (
            <div className="flex h-full w-full items-center justify-center text-primary-light">
              <CardIcon name="library" size={56} strokeWidth={1.25} />
            </div>
          )}
          <span className="absolute left-2 top-2 rounded-full bg-darkest-background/80 px-2 py-0.5 text-xs text-text-secondary">{t('seriesCard.series')}</span>
        </div>
      </div>
      <p className="mt-2 truncate px-1 font-display text-base" title={series.name}>
        {series.name}
      </p>
      <p data-testid="series-count" className="px-1 text-xs text-text-secondary">
        {t('seriesCard.books', { count })}
      </p>
    </div>
  );
});
