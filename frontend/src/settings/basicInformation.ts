// The rules of the book's basic information form.
import type { TextKey } from './ui';

/** The translation key of what is wrong with the title, or null when it may be saved. */
export function titleProblem(title: string): TextKey | null {
  return title.trim() === '' ? 'basicInformationSetting.error.titleRequired' : null;
}

/** The desired word count typed in the number field; anything unreadable or negative counts as 0. */
export function wordCountValue(typed: string | number): number {
  const n = typeof typed === 'number' ? typed : Number(String(typed).trim());
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

/** A stored publication date as the date field's value (yyyy-mm-dd), or empty. */
export function dateFieldValue(stored: string | null | undefined): string {
  const match = /^(\d{4}-\d{2}-\d{2})/.exec(stored ?? '');
  return match ? match[1] : '';
}

const dayMonthYear = (lang: string) => new Intl.DateTimeFormat(lang, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' });

/** A date field's value (yyyy-mm-dd) as the interface's language writes it ("16/12/2026", "12/16/2026"). */
export function dateShown(value: string, lang: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return '';
  return dayMonthYear(lang).format(new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]))));
}

/**
 * A date typed in the interface language's order (or year first), as yyyy-mm-dd; '' for an empty text, null for
 * one that names no day of the calendar.
 */
export function dateTyped(text: string, lang: string): string | null {
  if (text.trim() === '') return '';
  const parts = text.trim().split(/\D+/).filter(Boolean);
  if (parts.length !== 3) return null;
  const numbers = parts.map(Number);
  // The order of day, month and year is the language's own, unless the year comes first (2027-05-01).
  const order =
    parts[0].length === 4
      ? ['year', 'month', 'day']
      : dayMonthYear(lang)
          .formatToParts(new Date(Date.UTC(2000, 0, 2)))
          .map((p) => p.type)
          .filter((type) => type === 'day' || type === 'month' || type === 'year');
  const part = (type: string) => numbers[order.indexOf(type as (typeof order)[number])];
  const [day, month, year] = [part('day'), part('month'), part('year')];
  if (!(year >= 1000 && year <= 9999)) return null;
  const date = new Date(Date.UTC(year, month - 1, day));
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return date.toISOString().slice(0, 10);
}
