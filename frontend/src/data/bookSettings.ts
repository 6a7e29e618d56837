// The book settings dialog's calls: basic information, cover, tool switches, the writing guideline
// (on the data-path rule of the open book) and the assistant settings (on the service only).
import { useMemo } from 'react';
import * as commands from '../api/commands';
import type { AIGuidelineProps, GuidelineProps, UpdateAIGuidelineData, UpdateBookBasicInfoData, UpdateGuidelineData } from '../api/commands';
import { uploadCover } from '../api/files';
import { ServiceUnreachableError } from '../api/shell';
import i18n, { currentLang } from '../i18n';
import { useSession } from '../session/SessionContext';
import { serviceOnly, useBookOp, useServiceApi } from './path';

export type ToolName = 'worlds' | 'locations' | 'characters' | 'spells' | 'notes' | 'lumora';

export function useBookSettingsData() {
  const run = useBookOp();
  const api = useServiceApi();
  const { session } = useSession();
  const token = session.accessToken;
  return useMemo(
    () => ({
      saveBasicInfo: (info: UpdateBookBasicInfoData): Promise<boolean> =>
        run({
          local: () => commands.updateBookBasicInfo(info),
          service: () => api('POST book/basic-information', { ...info }),
          mirror: { channel: 'update_book_basic_info', data: info },
        }),

      /** The assistant switch has no local path: its screens refuse it offline and for local-only books. */
      setTool: (bookId: string, toolName: ToolName, enabled: boolean): Promise<boolean> =>
        toolName === 'lumora'
          ? serviceOnly(() => api('PATCH book/tool-setting', { bookId, toolName, enabled }))
          : run({
              local: () => commands.updateBookToolSetting(bookId, toolName, enabled),
              service: () => api('PATCH book/tool-setting', { bookId, toolName, enabled }),
            }),

      getGuideline: (bookId: string): Promise<GuidelineProps | null> =>
        run<GuidelineProps | null>({ local: () => commands.getGuideline(bookId), service: () => api('GET book/guide-line', { id: bookId }) }),

      saveGuideline: (guideline: UpdateGuidelineData): Promise<boolean> =>
        run({ local: () => commands.updateGuideline(guideline), service: () => api('POST book/guide-line', { ...guideline }) }),

      /** The stored picture, as a data URL of its type. */
      uploadCover: (bookId: string, picture: Blob): Promise<string> =>
        serviceOnly(async () => {
          try {
            return blobToDataUrl(await uploadCover(token, bookId, picture, currentLang()));
          } catch (e) {
            // The picture is neither sent nor kept: the writer must choose it again.
            if (e instanceof ServiceUnreachableError) throw new Error(i18n.t('basicInformationSetting.error.coverNotSent'), { cause: e });
            throw e;
          }
        }),

      removeCover: (bookId: string): Promise<boolean> => serviceOnly(() => api('DELETE book/cover/delete', { bookId })),

      getAdvancedPrompt: async (bookId: string): Promise<string> => {
        const answer = await serviceOnly(() => api('GET book/lumora-settings', { bookId }));
        return typeof answer?.advancedPrompt === 'string' ? answer.advancedPrompt : '';
      },

      saveAdvancedPrompt: (bookId: string, advancedPrompt: string): Promise<boolean> =>
        serviceOnly(() => api('PUT book/lumora-settings', { bookId, advancedPrompt })),

      getAssistantGuideline: (bookId: string): Promise<AIGuidelineProps | null> =>
        serviceOnly(() => api('GET book/ai/guideline', { id: bookId })),

      saveAssistantGuideline: (guideline: UpdateAIGuidelineData): Promise<boolean> =>
        serviceOnly(() => api('POST lumora/book/guide-line', { ...guideline })),
    }),
    [run, api, token],
  );
}

export function blobToDataUrl(blob: Blob): Promise<string> {
  return blob.arrayBuffer().then((bytes) => {
    let binary = '';
    const view = new Uint8Array(bytes);
    for (let i = 0; i < view.length; i += 0x8000) binary += String.fromCharCode(...view.subarray(i, i + 0x8000));
    return `data:${blob.type || 'image/jpeg'};base64,${btoa(binary)}`;
  });
}
