import { describe, expect, it } from 'vitest';
import { checkPinSetup, initialOfflineMode, nextOfflineMode, pinDigits, type OfflineEvent } from './offlineState';

const run = (events: OfflineEvent[], start = initialOfflineMode(true)) => events.reduce(nextOfflineMode, start);

describe('offline derivation', () => {
  it.each([
    ['network lost while switched online', ['network-offline'], true],
    ['network back while switched offline by hand', ['toggle', 'network-offline', 'network-online'], true],
    ['switching back online by hand while the network is down', ['network-offline', 'toggle', 'toggle'], true],
    ['network back, switched online', ['network-offline', 'network-online'], false],
    ['switched off then on with the network up', ['toggle', 'toggle'], false],
    ['the PIN fallback', ['pin-fallback'], true],
    ['the PIN fallback, then the network returns', ['pin-fallback', 'network-online'], false],
    ['the PIN fallback, then the switch reaches the service', ['pin-fallback', 'reconnected'], false],
    ['switched off by hand, then the switch reaches the service', ['toggle', 'reconnected'], false],
    ['the switch finds no service', ['toggle', 'unreachable'], true],
    ['no service, then the network event', ['unreachable', 'network-online'], false],
  ] as [string, OfflineEvent[], boolean][])('%s', (_, events, offline) => {
    expect(run(events).isOffline).toBe(offline);
  });

  it('starts online by the flag even when the browser reports no network', () => {
    expect(initialOfflineMode(false)).toEqual({ isManuallyOffline: false, isNetworkOnline: false, isOffline: false, isDatabaseInitialized: false });
    expect(initialOfflineMode(undefined).isNetworkOnline).toBe(true);
  });

  it('the fallback leaves the manual switch and the database flag alone', () => {
    const s = nextOfflineMode({ ...initialOfflineMode(true), isManuallyOffline: true, isDatabaseInitialized: true }, 'pin-fallback');
    expect(s).toMatchObject({ isManuallyOffline: true, isDatabaseInitialized: true, isNetworkOnline: false });
  });
});

describe('PIN input', () => {
  it.each([
    ['12a34', '1234'],
    ['1 2-3.4', '1234'],
    ['123456789', '12345678'],
    ['abc', ''],
    ['٣1', '1'],
  ])('%j keeps %j', (typed, kept) => expect(pinDigits(typed)).toBe(kept));

  it.each([
    ['123', '123', 'tooShort'],
    ['1234', '4321', 'mismatch'],
    ['123', '456', 'tooShort'],
    ['1234', '1234', null],
    ['12345678', '12345678', null],
  ])('set-up %s / %s', (pin, again, check) => expect(checkPinSetup(pin, again)).toBe(check));
});
