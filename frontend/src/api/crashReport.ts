// The front end's crash report: uncaught errors and unhandled rejections of the main window go to
// the writing service's "crash-report" path, once, without a token; any failure is ignored.
import { rawApiUrl } from './client';
import { appConfig } from './config';
import { shellFetch } from './shell';

export type CrashErrorType = 'UncaughtError' | 'UnhandledRejection';

export function platformOf(userAgent: string): string {
  const ua = userAgent.toLowerCase();
  if (ua.includes('mac')) return 'desktop-macos';
  if (ua.includes('win')) return 'desktop-windows';
  if (ua.includes('linux')) return 'desktop-linux';
  return 'desktop';
}

function storedUserId(): string | undefined {
  try {
    return globalThis.localStorage?.getItem('userId') ?? undefined;
  } catch {
    return undefined;
  }
}

/** The report's body, keys in their fixed order; absent stack and user id are left out. */
export function crashReportBody(errorType: CrashErrorType, errorMessage: string, stackTrace?: string) {
  const userAgent = globalThis.navigator?.userAgent ?? '';
  return {
    appName: appConfig.appName,
    appVersion: appConfig.appVersion,
    platform: platformOf(userAgent),
    osVersion: userAgent,
    errorType,
    errorMessage,
    stackTrace: stackTrace || undefined,
    screenName: globalThis.location?.pathname ?? '',
    userId: storedUserId(),
    breadcrumbs: [],
  };
}

export async function sendCrashReport(errorType: CrashErrorType, errorMessage: string, stackTrace?: string): Promise<void> {
  try {
    const response = await shellFetch(rawApiUrl('crash-report'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(crashReportBody(errorType, errorMessage, stackTrace)),
    });
    await response.body?.cancel();
  } catch {
    // a report that cannot be sent is dropped
  }
}

/** Installs the two window handlers; answers the function that removes them. */
export function installCrashReporting(target: Window = window): () => void {
  const onError = (event: ErrorEvent) => {
    if (event.error instanceof Error) void sendCrashReport('UncaughtError', event.error.message, event.error.stack);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    if (reason instanceof Error) void sendCrashReport('UnhandledRejection', reason.message, reason.stack);
    else void sendCrashReport('UnhandledRejection', String(reason));
  };
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
