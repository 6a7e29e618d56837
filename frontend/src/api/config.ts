// The front end's configuration, fixed when it is built. The API base comes from the build setting
// PENNOX_API_BASE (the same default as the program's: the local writing service on loopback).
declare const __PENNOX_CONFIG__: {
  apiUrl: string;
  baseUrl: string;
  googleClientId: string;
  facebookClientId: string;
  appleClientId: string;
};

export const appConfig = {
  apiUrl: __PENNOX_CONFIG__.apiUrl,
  baseUrl: __PENNOX_CONFIG__.baseUrl,
  appName: 'Ostrane Pennox',
  appDescription: 'Écrivez, structurez et synchronisez vos romans et vos séries.',
  appVersion: '0.11.1',
} as const;

/** OAuth client identifiers of the social sign-in providers; empty when the build configures none. */
export const socialClientIds = {
  google: __PENNOX_CONFIG__.googleClientId,
  facebook: __PENNOX_CONFIG__.facebookClientId,
  apple: __PENNOX_CONFIG__.appleClientId,
} as const;
