// The two hand-built file requests: the book export (bytes back, no lang or plateforme) and the
// cover upload (its own query, multipart "bookId" and "picture").
import { ApiError, rawApiUrl, type Lang } from './client';
import { shellFetch } from './shell';

export type ExportFormat = 'epub' | 'pdf' | 'docx';

/** The exported file; a non-2xx status is not read and throws with the status only. */
export async function exportBook(
  token: string,
  bookId: string,
  format: ExportFormat,
  chapters: { chapterId: string; version: number }[],
): Promise<Blob> {
  const response = await shellFetch(rawApiUrl('book/export'), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ bookId, format, chapters }),
  });
  if (!response.ok) {
    await response.body?.cancel();
    throw new ApiError(response.statusText, response.status);
  }
  return response.blob();
}

/** Stores a cover picture; answers the stored picture typed by the response (JPEG when untyped). */
export async function uploadCover(token: string, bookId: string, picture: Blob, lang: Lang = 'fr'): Promise<Blob> {
  const form = new FormData();
  form.append('bookId', bookId);
  form.append('picture', picture);
  const url = `${rawApiUrl('book/cover')}?bookid=${encodeURIComponent(bookId)}&lang=${lang}&plateforme=desktop`;
  const response = await shellFetch(url, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  if (!response.ok) {
    let message = response.statusText;
    try {
      const body = (await response.json()) as { message?: unknown };
      if (typeof body?.message === 'string' && body.message) message = body.message;
    } catch {
      // not JSON
    }
    throw new ApiError(message, response.status);
  }
  const bytes = await response.arrayBuffer();
  return new Blob([bytes], { type: response.headers.get('content-type') ?? 'image/jpeg' });
}
