import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

// Build settings of the front end; the API base must be the program's PENNOX_API_BASE (same default).
const env = process.env;
const config = {
  apiUrl: env.PENNOX_API_BASE ?? 'http://localhost:3001/',
  baseUrl: env.PENNOX_WEB_BASE ?? 'https://www.ostrane-pennox.example/',
  googleClientId: env.PENNOX_GOOGLE_CLIENT_ID ?? '',
  facebookClientId: env.PENNOX_FACEBOOK_CLIENT_ID ?? '',
  appleClientId: env.PENNOX_APPLE_CLIENT_ID ?? '',
};

export default defineConfig({
  plugins: [react(), tailwindcss()],
  define: { __PENNOX_CONFIG__: JSON.stringify(config) },
  // The shell's development address points here.
  server: { port: 4000, strictPort: true },
  // dist/ is embedded in the binary as it is: no source maps. Scripts in ASCII (the texts' accents
  // escaped): the web process then runs them from the bytes it received, where one character past
  // Latin-1 would make it keep a second, two-byte-per-character copy of the whole script.
  build: { sourcemap: false, rolldownOptions: { output: { charset: 'ascii' } } },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
  },
});
