// The story plan's calls: the plan itself, incidents, plot points, chapter links and issues, each
// on the data-path rule of the open book. The mirrored adds carry the id the service answered, so
// that both copies of the element share one id.
import { useMemo } from 'react';
import { nowSeconds } from '../api/client';
import * as commands from '../api/commands';
import type { BookStory } from '../api/commands';
import { useBookOp, useServiceApi } from './path';

export interface StorySave {
  bookId: string;
  acts: commands.ActProps[];
  mainChapters: commands.ChapterPropsInput[];
  issues: commands.IssueProps[];
}

export interface ChapterLink {
  bookId: string;
  chapterId: string;
  actId: number;
  plotId: string | null;
  incidentId: string | null;
}

export function useStoryData() {
  const run = useBookOp();
  const api = useServiceApi();
  return useMemo(
    () => ({
      getStory: (bookId: string): Promise<BookStory> =>
        run({ local: () => commands.getBookStory(bookId), service: () => api('GET book/story', { bookid: bookId }) }),

      saveStory: (body: StorySave): Promise<boolean> =>
        run({
          local: () => commands.updateBookStory(body),
          service: () => api('POST book/story', { ...body }),
          mirror: { channel: 'update_book_story', data: body },
        }),

      addIncident: (bookId: string, name: string): Promise<string> =>
        run({
          local: () => commands.addIncident(bookId, name),
          service: () => api('POST book/incident/new', { bookId, name }),
          mirror: { channel: 'add_incident', data: (id: string) => ({ bookId, name, incidentId: id || undefined }) },
        }),

      removeIncident: (bookId: string, incidentId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.removeIncident(bookId, incidentId, deletedAt),
          service: () => api('DELETE book/incident/remove', { bookId, incidentId }),
          mirror: { channel: 'remove_incident', data: { bookId, incidentId, deletedAt } },
        });
      },

      addPlotPoint: (req: { bookId: string; name: string; incidentId: string }): Promise<string> =>
        run({
          local: () => commands.addPlotPoint(req.bookId, req.name, req.incidentId),
          service: () => api('POST book/plot/new', req),
          mirror: { channel: 'add_plot_point', data: (id: string) => ({ ...req, plotId: id || undefined }) },
        }),

      removePlotPoint: (plotId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.removePlotPoint(plotId, bookId, deletedAt),
          service: () => api('DELETE book/plot/remove', { plotId, bookId }),
          mirror: { channel: 'remove_plot_point', data: { plotId, bookId, deletedAt } },
        });
      },

      /** Answers the link's id. */
      addChapterLink: (link: ChapterLink): Promise<string> =>
        run({
          local: () =>
            commands.addChapterInformation({
              chapterId: link.chapterId,
              actId: link.actId,
              bookId: link.bookId,
              plotId: link.plotId ?? undefined,
              incidentId: link.incidentId ?? undefined,
            }),
          service: () => api('POST chapter/resume/add', { ...link }),
          mirror: { channel: 'add_chapter_information', data: (id: string) => ({ ...link, chapterInfoId: id || undefined }) },
        }),

      removeChapterLink: (chapterInfoId: string, bookId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.removeChapterInformation(chapterInfoId, bookId, deletedAt),
          service: () => api('DELETE chapter/resume/remove', { chapterInfoId, bookId }),
          mirror: { channel: 'remove_chapter_information', data: { chapterInfoId, bookId, deletedAt } },
        });
      },

      addIssue: (bookId: string, name: string): Promise<string> =>
        run({
          local: () => commands.addIssue(bookId, name),
          service: () => api('POST book/issue/add', { bookId, name }),
          mirror: { channel: 'add_issue', data: (id: string) => ({ bookId, name, issueId: id || undefined }) },
        }),

      removeIssue: (bookId: string, issueId: string): Promise<boolean> => {
        const deletedAt = nowSeconds();
        return run({
          local: () => commands.removeIssue(bookId, issueId, deletedAt),
          service: () => api('DELETE book/issue/remove', { bookId, issueId }),
          mirror: { channel: 'remove_issue', data: { bookId, issueId, deletedAt } },
        });
      },
    }),
    [run, api],
  );
}
