// The long-book benchmark, run by hand (node e2e/longbook-bench.mjs [binary [service]], release
// build, inside scripts/with-test-keyring and shared/tools/isolated as the browser tests are):
// longbook.test.mjs at 200 and 2,000 chapters, with more switches, and the first download of a
// serial of 500 chapters (LONGBOOK_SERIAL): the longest gap between the window's frames meanwhile,
// and its time beside the same calls by hand. Figures to e2e/out/longbook.json.
import { spawnSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');
const binary = resolve(process.argv[2] ?? join(repo, 'build', 'ostrane-pennox'));
const rest = process.argv.slice(3);
const env = { ...process.env, E2E_ONLY: 'longbook', LONGBOOK_SIZES: process.env.LONGBOOK_SIZES ?? '200,2000', LONGBOOK_SWITCHES: process.env.LONGBOOK_SWITCHES ?? '30', LONGBOOK_SERIAL: process.env.LONGBOOK_SERIAL ?? '500', E2E_FILE_MINUTES: '60' };
const run = spawnSync(process.execPath, [join(here, 'run.mjs'), binary, ...rest], { env, stdio: 'inherit', timeout: 70 * 60 * 1000 });
process.exit(run.status ?? 1);
