import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import en from './locales/en';
import fr from './locales/fr';
import { kRequiredKeys } from './requiredKeys';

type Tree = { [k: string]: string | Tree };
function flatten(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [k, v] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === 'string') out.set(key, v);
    else for (const [kk, vv] of flatten(v, key)) out.set(kk, vv);
  }
  return out;
}
const languages = { fr: flatten(fr as Tree), en: flatten(en as Tree) };
const kPluralForm = /_(zero|one|two|few|many|other)$/;
const placeholders = (text: string) => [...text.matchAll(/\{\{\s*(\w+)\s*\}\}/g)].map((m) => m[1]).sort();

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !name.includes('.test.') && !path.includes('locales') ? [path] : [];
  });
}
// Literal keys of t('...') and of the keys passed on to t (i18nKey, ternaries).
const used = new Set<string>();
for (const file of sources(join(__dirname, '..'))) {
  const text = readFileSync(file, 'utf8');
  for (const m of text.matchAll(/\bt\(\s*'([\w.]+)'/g)) used.add(m[1]);
  for (const m of text.matchAll(/\bt\([^)]*?\?\s*'([\w.]+)'\s*:\s*'([\w.]+)'/g)) used.add(m[1]).add(m[2]);
}

describe('translation table', () => {
  it('holds every required key and every key the code uses, in both languages', () => {
    const missing = Object.entries(languages).flatMap(([lang, table]) =>
      [...kRequiredKeys, ...used].filter((k) => !table.has(k)).map((k) => `${lang}: ${k}`),
    );
    expect(missing).toEqual([]);
    expect(used.has('offline.pin.verify.enterPin')).toBe(true); // the scan sees the code's keys
  });

  it('has the same keys in both languages, no empty text, the same placeholders', () => {
    // Plural forms differ by language (French has one more); they are checked below.
    const plain = (table: Map<string, string>) => [...table.keys()].filter((k) => !kPluralForm.test(k)).sort();
    expect(plain(languages.en)).toEqual(plain(languages.fr));
    const problems: string[] = [];
    for (const [key, french] of languages.fr) {
      if (kPluralForm.test(key)) continue;
      const english = languages.en.get(key) ?? '';
      if (!french.trim() || !english.trim()) problems.push(`empty: ${key}`);
      if (placeholders(french).join() !== placeholders(english).join()) problems.push(`placeholders: ${key}`);
    }
    expect(problems).toEqual([]);
  });

  it('gives every counted text each plural form its language has, with the count in it', () => {
    const bases = new Set(Object.values(languages).flatMap((table) => [...table.keys()].filter((k) => kPluralForm.test(k)).map((k) => k.replace(kPluralForm, ''))));
    const problems: string[] = [];
    for (const [lang, table] of Object.entries(languages)) {
      const categories = new Intl.PluralRules(lang).resolvedOptions().pluralCategories;
      for (const base of bases) {
        for (const category of categories) {
          const text = table.get(`${base}_${category}`);
          if (text === undefined) problems.push(`${lang}: ${base}_${category} missing`);
          else if (!/\{\{\s*count\b/.test(text)) problems.push(`${lang}: ${base}_${category} shows no count`);
        }
      }
    }
    expect(problems).toEqual([]);
  });

  it('keeps the texts that carry rules of other screens', () => {
    expect(languages.fr.get('homePage.guide.welcome')).toBe('Bienvenue {{name}}');
    expect(languages.en.get('offline.pin.verify.tooManyAttempts')).toBe('Too many attempts. Please sign in online.');
    expect(languages.en.get('userEditorSettings.zoom.Très grand')).toBe('Very large');
    expect(languages.en.get('conjugationTool.persons.nous')).toBe('nous');
  });
});
