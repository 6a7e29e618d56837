// A streamed generation behind a preview: the text as it arrives, stop, and the same request again.
// An answer cut off on the way is said and marked incomplete, never passed off as finished.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAlerts } from '../shared/alerts';
import type { StreamPath } from '../api/stream';
import { useAssistantCalls } from '../data/assistant';
import { runGeneration, type GenerationRun } from './streamRun';

export interface GenerationTexts {
  aborted: string;
  parseError: string;
  failed: string;
}

export function useGeneration(path: StreamPath, texts: GenerationTexts) {
  const calls = useAssistantCalls();
  const { showError, showInfo } = useAlerts();
  const [text, setText] = useState('');
  const [generating, setGenerating] = useState(false);
  const [incomplete, setIncomplete] = useState(false);
  const current = useRef<GenerationRun | null>(null);
  const lastBody = useRef<unknown>(null);
  const latest = useRef(texts);
  latest.current = texts;

  const start = useCallback(
    (body: unknown) => {
      current.current?.cancel();
      lastBody.current = body;
      setText('');
      setIncomplete(false);
      setGenerating(true);
      let acc = '';
      const run = runGeneration(() => calls.stream(path, body), {
        onEvent: (event) => {
          if (typeof event.content === 'string') {
            acc += event.content;
            setText(acc);
          }
        },
        onParseError: () => showError(latest.current.parseError),
      });
      current.current = run;
      void run.done.then((end) => {
        if (current.current !== run) return;
        current.current = null;
        setGenerating(false);
        if (end.kind === 'stopped') showInfo(latest.current.aborted);
        if (end.kind !== 'broken') return;
        setIncomplete(true);
        if (end.message !== null) showError(end.message || latest.current.failed);
      });
    },
    [calls, path, showError, showInfo],
  );

  const stop = useCallback(() => current.current?.cancel(), []);
  const refresh = useCallback(() => {
    if (lastBody.current !== null) start(lastBody.current);
  }, [start]);
  const reset = useCallback(() => {
    current.current?.cancel();
    current.current = null;
    lastBody.current = null;
    setText('');
    setGenerating(false);
    setIncomplete(false);
  }, []);
  useEffect(() => () => current.current?.cancel(), []);

  return { text, generating, incomplete, start, stop, refresh, reset, started: lastBody.current !== null };
}
