// The composition (this folder: routes, the frame, what mounts each feature's panels) sits on top:
// it imports the features and the shared layer, and nothing below it imports it back. A piece a
// feature needs belongs in src/shared.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { expect, it } from 'vitest';

const src = resolve(__dirname, '..');
const composition = join(src, 'app');

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sources(path) : /\.(tsx?|mjs)$/.test(name) ? [path] : [];
  });
}

/** Every relative module a source names: static and dynamic imports, re-exports, mocks. */
export function importsOf(text: string): string[] {
  const found = text.matchAll(/(?:\bfrom\s+|\bimport\s*\(\s*|\bimport\s+|\bvi\.mock\(\s*)(['"])(\.{1,2}\/[^'"]*)\1/g);
  return [...found].map((m) => m[2]);
}

it('finds every form of import a source can name a module with', () => {
  const text = `import { a } from '../app/a';\nimport type { B } from "./b";\nexport { c } from '../c';\nimport '../app/index.css';\nconst D = lazy(() => import('../app/d'));\nvi.mock('../app/e');\nimport x from 'react';`;
  expect(importsOf(text)).toEqual(['../app/a', './b', '../c', '../app/index.css', '../app/d', '../app/e']);
});

it('no folder below the composition imports it', () => {
  const upward = sources(src)
    .filter((file) => !file.startsWith(composition + '/') && file !== join(src, 'main.tsx'))
    .flatMap((file) =>
      importsOf(readFileSync(file, 'utf8'))
        .filter((spec) => {
          const target = resolve(dirname(file), spec);
          return target === composition || target.startsWith(composition + '/');
        })
        .map((spec) => `${relative(src, file)} imports ${spec}`),
    );
  expect(upward).toEqual([]);
});
