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
