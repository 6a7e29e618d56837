// The offline state and its derivation; every change goes through these pure steps.
export interface OfflineMode {
  isManuallyOffline: boolean;
  isNetworkOnline: boolean;
  isOffline: boolean;
  isDatabaseInitialized: boolean;
}

export function initialOfflineMode(networkOnline: boolean | undefined = globalThis.navigator?.onLine): OfflineMode {
  return { isManuallyOffline: false, isNetworkOnline: networkOnline ?? true, isOffline: false, isDatabaseInitialized: false };
}

export type OfflineEvent = 'toggle' | 'network-online' | 'network-offline' | 'pin-fallback' | 'reconnected' | 'unreachable';

export function nextOfflineMode(state: OfflineMode, event: OfflineEvent): OfflineMode {
  switch (event) {
    case 'toggle': {
      const isManuallyOffline = !state.isManuallyOffline;
      return { ...state, isManuallyOffline, isOffline: isManuallyOffline || !state.isNetworkOnline };
    }
    case 'network-online':
      return { ...state, isNetworkOnline: true, isOffline: state.isManuallyOffline };
    case 'network-offline':
      return { ...state, isNetworkOnline: false, isOffline: true };
    case 'pin-fallback':
      return { ...state, isNetworkOnline: false, isOffline: true };
    // The switch asked for online and the service answered.
    case 'reconnected':
      return { ...state, isManuallyOffline: false, isNetworkOnline: true, isOffline: false };
    // The switch asked for online but the network or the service is not there.
    case 'unreachable':
      return { ...state, isManuallyOffline: false, isNetworkOnline: false, isOffline: true };
  }
}

/** What a PIN field keeps of what was typed or pasted: the digits in order, at most 8. */
export function pinDigits(input: string): string {
  return input.replace(/\D/g, '').slice(0, 8);
}

export type PinSetupCheck = 'tooShort' | 'mismatch' | null;

export function checkPinSetup(pin: string, confirmation: string): PinSetupCheck {
  if (pin.length < 4) return 'tooShort';
  if (pin !== confirmation) return 'mismatch';
  return null;
}

export const kMaxPinFailures = 3;
