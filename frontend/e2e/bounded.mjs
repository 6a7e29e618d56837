// Every call the browser tests make outside their own process is bounded: a tool or a server that
// stalls fails that call (and so the test) instead of holding the whole run.
import { spawnSync } from 'node:child_process';

/** spawnSync with a time-out (default two minutes), after which the tool is killed. */
export function runBounded(command, args, options = {}) {
  return spawnSync(command, args, { timeout: 120000, killSignal: 'SIGKILL', ...options });
}

/** fetch with a time-out (default a minute) unless the caller brings its own signal. */
export function fetchBounded(url, init = {}, timeoutMs = 60000) {
  return fetch(url, { signal: AbortSignal.timeout(timeoutMs), ...init });
}
