// One look-up of a reference tool: a non-blank input only, its result, or its error (the result
// cleared), never two at once.
import { useCallback, useRef, useState } from 'react';
import { messageOf } from '../shared/alerts';

export function useLookup<T>(fallback: string) {
  const [result, setResult] = useState<T | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const latest = useRef(0);
  const run = useCallback(
    async (input: string, load: (input: string) => Promise<T | null>, noAnswer = fallback) => {
      const text = input.trim();
      if (!text) return;
      const mine = ++latest.current;
      setBusy(true);
      setError('');
      try {
        const answer = await load(text);
        if (mine !== latest.current) return;
        if (answer === null || answer === undefined || (answer as unknown) === false) {
          setResult(null);
          setError(noAnswer);
        } else {
          setResult(answer);
        }
      } catch (e) {
        if (mine !== latest.current) return;
        setResult(null);
        setError(messageOf(e) || fallback);
      } finally {
        if (mine === latest.current) setBusy(false);
      }
    },
    [fallback],
  );
  return { result, error, busy, run, setError };
}
