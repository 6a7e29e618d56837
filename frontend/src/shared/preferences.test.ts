import { afterEach, expect, it } from 'vitest';
import i18n from '../i18n';
import { installFakeBridge, removeFakeBridge } from '../test/fakeBridge';
import { followLanguage } from './preferences';

afterEach(removeFakeBridge);

// The back end writes texts into the store (a conflict copy's title): it must word them as the
// window does, so each switch of the window's language is handed over.
it('hands each language the window takes to the back end', async () => {
  const fake = installFakeBridge();
  for (const [lang, handed] of [['en', 'en'], ['fr', 'fr'], ['de', 'fr']] as const) {
    fake.invoke.mockClear();
    followLanguage(lang);
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.invoke.mock.calls.map((c) => [c[0], c[1]])).toEqual([['set_language', { lang: handed }]]);
  }
  await i18n.changeLanguage('fr');
});

it('switches the texts alone where there is no back end', async () => {
  expect(() => followLanguage('en')).not.toThrow();
  await new Promise((r) => setTimeout(r, 0));
  await i18n.changeLanguage('fr');
});
