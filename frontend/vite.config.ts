import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import type { Plugin } from 'vite';

// Build settings of the front end; the API base must be the program's PENNOX_API_BASE (same default).
const env = process.env;
const config = {
  apiUrl: env.PENNOX_API_BASE ?? 'http://localhost:3001/',
  baseUrl: env.PENNOX_WEB_BASE ?? 'https://www.ostrane-pennox.example/',
  googleClientId: env.PENNOX_GOOGLE_CLIENT_ID ?? '',
  facebookClientId: env.PENNOX_FACEBOOK_CLIENT_ID ?? '',
  appleClientId: env.PENNOX_APPLE_CLIENT_ID ?? '',
};

// The translation tables are plain literals of a few thousand texts: shipped as one JSON string,
// the web process reads them with its JSON parser instead of compiling and running an object
// literal of that size (the French one is in the entry that every start evaluates).
function tablesAsJson(): Plugin {
  return {
    name: 'pennox-tables-as-json',
    apply: 'build',
    enforce: 'post',
    transform(code, id) {
      if (!/\/src\/i18n\/locales\/\w+\.ts$/.test(id)) return null;
      const named = /export\s+default\s+(\w+)\s*;?\s*$/.exec(code);
      if (!named) this.error(`${id}: a table ends with its default export`);
      const table: unknown = new Function(`${code.slice(0, named.index)}\nreturn ${named[1]};`)();
      return { code: `export default JSON.parse(${JSON.stringify(JSON.stringify(table))});\n`, map: null };
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), tablesAsJson()],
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
