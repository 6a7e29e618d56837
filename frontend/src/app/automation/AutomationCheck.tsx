// Self-check of the chain window → shell → back end, shown only to a WebDriver session. In the
// window "main" it runs a command, an unknown command and an event round trip through a second
// window ("login", which loads this screen too and answers the ping); the outcome is written as
// JSON into #automation-check for the test to read.
import { useEffect, useRef, useState } from 'react';
import { callCommand } from '../../api/callCommand';
import { getPlatform } from '../../api/commands';
import { hasBridge } from '../../api/bridge';
import { type AppWindow, createWindow, emit, emitTo, getCurrentWindow, getWindow, kLoginWindowLabel, listen } from '../../api/shell';

const kReady = 'automation-check:ready';
const kPing = 'automation-check:ping';
const kPong = 'automation-check:pong';
const kTimeoutMs = 15000;

interface CheckResult {
  window: string;
  platform?: string;
  unknownCommandError?: string;
  pong?: unknown;
  failure?: string;
}

// Resolves with the first value the registered listener passes on, then stops listening.
function waitFor<T>(register: (resolve: (value: T) => void) => Promise<() => void>, what: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    let stop: (() => void) | undefined;
    const settle = () => {
      settled = true;
      clearTimeout(timer);
      stop?.();
    };
    const timer = setTimeout(() => {
      settle();
      reject(new Error(`timed out waiting for ${what}`));
    }, kTimeoutMs);
    register((value) => {
      settle();
      resolve(value);
    }).then((unlisten) => {
      stop = unlisten;
      if (settled) unlisten();
    }, reject);
  });
}

async function runInMain(): Promise<CheckResult> {
  const result: CheckResult = { window: getCurrentWindow().label };
  result.platform = await getPlatform();
  try {
    await callCommand('nope');
    result.unknownCommandError = '(no error)';
  } catch (e) {
    result.unknownCommandError = (e as Error).message;
  }

  // Start-up hid this window behind the sign-in window; closing that one while nothing else shows
  // would end the program.
  await getCurrentWindow().show();
  const stale = await getWindow(kLoginWindowLabel);
  if (stale) await stale.close();
  const nonce = `ping-${Date.now()}`;
  let second: AppWindow | undefined;
  const ready = waitFor<void>((resolve) => listen(kReady, () => resolve()), 'the second window');
  const pong = waitFor<unknown>((resolve) => listen(kPong, (event) => resolve(event.payload)), 'the answer');
  // Either may time out before it is awaited (or never be awaited when creating the window fails).
  ready.catch(() => {});
  pong.catch(() => {});
  try {
    second = await createWindow(kLoginWindowLabel, { url: '/automation-check', title: 'Automation check', width: 480, height: 360 });
    await ready;
    await emitTo(kLoginWindowLabel, kPing, { nonce });
    result.pong = await pong;
  } finally {
    await second?.close();
  }
  return result;
}

async function runInSecond(): Promise<CheckResult> {
  const label = getCurrentWindow().label;
  await listen<{ nonce: string }>(kPing, (event) => {
    void emit(kPong, { nonce: event.payload.nonce, receivedBy: label });
  });
  await emit(kReady, { label });
  return { window: label };
}

export function AutomationCheck() {
  const [result, setResult] = useState<CheckResult | null>(null);
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    const label = hasBridge() ? getCurrentWindow().label : '(no shell)';
    const run = label === kLoginWindowLabel ? runInSecond : runInMain;
    run().then(setResult, (e: unknown) => setResult({ window: label, failure: String((e as Error)?.message ?? e) }));
  }, []);

  return (
    <pre id="automation-check" data-state={result ? 'done' : 'running'} className="p-4 text-sm text-text-secondary">
      {result ? JSON.stringify(result, null, 2) : '…'}
    </pre>
  );
}
