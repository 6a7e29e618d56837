// The assistant's and the reference tools' calls. None has a local path: they are the writing
// service's, with the session's token and the current language (the stored conversation is read
// in French, as the service keeps it).
import { useCallback, useMemo } from 'react';
import { getBookTags, type BookTags } from '../api/commands';
import { callApi } from '../api/endpoints';
import { startStream, type StreamPath } from '../api/stream';
import type { Record_, StreamEvent } from '../api/service/types';
import { currentLang } from '../i18n';
import { useSession } from '../session/SessionContext';
import { useBookOp, useServiceApi } from './path';

export interface ConversationSummary {
  id: string;
  title: string;
  status: number;
  startDate: string;
  mode: string;
}

export interface Idea {
  idea: string;
  reason: string;
  relatedTo: string;
}

export interface ToolDefinitionAnswer {
  word: string;
  gender?: string;
  pronunciation?: string;
  definitions: { definitionId?: string | number; pos?: string; definition: string }[];
}

export interface ToolSynonymsAnswer {
  word: string;
  synonyms: string[];
  antonyms: string[];
}

export interface SearchHit {
  title: string;
  snippet: string;
}

export interface Article {
  title: string;
  extract: string;
  url: string;
}

function list<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

function data(answer: unknown): Record<string, unknown> | null {
  if (!answer || typeof answer !== 'object') return null;
  const inner = (answer as { data?: unknown }).data;
  return inner && typeof inner === 'object' ? (inner as Record<string, unknown>) : null;
}

/** The calls bound to the signed-in author and the language of the moment of each call. */
export function useAssistantCalls() {
  const { session } = useSession();
  const token = session.accessToken;
  return useMemo(() => {
    const opts = () => ({ token, lang: currentLang() });
    return {
      conversations: async (bookId: string): Promise<ConversationSummary[]> =>
        list<Record_>(await callApi('GET lumora/conversations', { id: bookId }, opts())).map((c) => ({
          id: String(c.id ?? ''),
          title: typeof c.title === 'string' ? c.title : '',
          status: Number(c.status ?? 0),
          startDate: c.startDate === undefined || c.startDate === null ? '' : String(c.startDate),
          mode: typeof c.mode === 'string' ? c.mode : '',
        })),
      conversation: async (id: string): Promise<{ messages: unknown; type: string }> => {
        const answer = await callApi('GET lumora/conversation', { id }, { token, lang: 'fr' });
        return { messages: answer?.messages, type: typeof answer?.type === 'string' && answer.type ? answer.type : 'chatbot' };
      },
      stream: (path: StreamPath, body: unknown) => startStream(path, body, token),
      saveShortStory: (body: Record_) => callApi('POST lumora/generate/add', body, opts()),
      inspire: async (body: { prompt: string; bookId: string; chapterOrder: number; currentContent: string }): Promise<Idea[] | null> => {
        const d = data(await callApi('POST lumora/inspire', body, opts()));
        return d ? list<Idea>(d.ideas) : null;
      },
      smartDictionary: async (word: string) => {
        const d = data(await callApi('POST lumora/dictionary', { word }, opts()));
        return d as { definition?: string; example?: string; literaryUsage?: string } | null;
      },
      smartSynonyms: async (word: string, type: 'synonymes' | 'antonymes') => {
        const d = data(await callApi('POST lumora/synonyms', { word, type }, opts()));
        return d ? list<{ word: string; context?: string }>(d.words) : null;
      },
      smartConjugation: async (verb: string) => {
        const d = data(await callApi('POST lumora/verb-conjugation', { verb }, opts()));
        return d && d.conjugations && typeof d.conjugations === 'object' ? (d.conjugations as Record<string, unknown>) : null;
      },
      dictionaryWord: async (word: string) => (await callApi('GET dictionary/word', { word }, opts())) as unknown as ToolDefinitionAnswer,
      synonyms: async (word: string) => (await callApi('GET dictionary/synonyms', { word }, opts())) as unknown as ToolSynonymsAnswer,
      conjugation: async (verb: string) => (await callApi('GET conjugation', { verb }, opts())) as Record<string, unknown>,
      encyclopediaSearch: async (query: string) => list<SearchHit>(await callApi('GET encyclopedia/search', { query }, opts())),
      encyclopediaArticle: async (title: string) => (await callApi('GET encyclopedia/article', { title }, opts())) as unknown as Article,
      promptVersion: (bookId: string, chapterId: string) =>
        callApi('GET chapter/content', { bookid: bookId, chapterid: chapterId, version: 1 }, opts()),
    };
  }, [token]);
}

export type AssistantCalls = ReturnType<typeof useAssistantCalls>;
export type { StreamEvent };

/** A book's tags for the generation forms, on the data-path rule of the open book. */
export function useBookTagsCall() {
  const run = useBookOp();
  const api = useServiceApi();
  return useCallback(
    (bookId: string): Promise<BookTags> => run({ local: () => getBookTags(bookId), service: () => api('GET book/tags', { bookId }) }),
    [run, api],
  );
}
