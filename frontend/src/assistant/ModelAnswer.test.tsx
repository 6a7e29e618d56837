// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import '../i18n';
import { AlertProvider } from '../shared/alerts';
import { bridgeAndHost } from '../test/fakeBridge';
import { ModelAnswer } from './ModelAnswer';

describe('ModelAnswer', () => {
  it('draws GitHub-flavoured Markdown and drops raw HTML', () => {
    const html = renderToStaticMarkup(
      <ModelAnswer
        text={[
          '| Personnage | Rôle |',
          '|---|---|',
          '| Élise | gardienne |',
          '',
          '- [x] relire le chapitre',
          '- [ ] couper la scène',
          '',
          '~~ancien titre~~ voir www.example.org',
          '',
          '<script>alert(1)</script><b onclick="x()">gras</b>',
        ].join('\n')}
      />,
    );
    expect(html).toContain('<table><thead><tr><th>Personnage</th><th>Rôle</th></tr></thead><tbody><tr><td>Élise</td><td>gardienne</td></tr></tbody></table>');
    expect(html).toContain('<li class="task-list-item"><input type="checkbox" disabled="" checked=""/> relire le chapitre</li>');
    expect(html).toContain('<li class="task-list-item"><input type="checkbox" disabled=""/> couper la scène</li>');
    expect(html).toContain('<del>ancien titre</del>');
    expect(html).toContain('<a href="http://www.example.org/" rel="noopener noreferrer">www.example.org</a>');
    expect(html).not.toMatch(/<script|<b[ >]|onclick/);
  });

  // The renderer's own neutralising of an address leaves an empty one, which would load the
  // window's own page again: such links, and every address that is not the web, mail or a phone,
  // are drawn as their text.
  it.each<[string, string | null]>([
    ['[site](https://example.org/a?b=1#c)', 'https://example.org/a?b=1#c'],
    ['<https://example.org/auto>', 'https://example.org/auto'],
    ['[MAJ](HTTPS://EXAMPLE.ORG/x)', 'https://example.org/x'],
    ['[écrire](mailto:rene@example.org?subject=Salut)', 'mailto:rene@example.org?subject=Salut'],
    ['[appeler](tel:0123456789)', 'tel:0123456789'],
    ['[piège](javascript:alert(1))', null],
    ['[piège](JaVaScRiPt:alert(1))', null],
    ['[fichier](file:///etc/passwd)', null],
    ['[app](ostranepennox://callback?code=1)', null],
    ['[données](data:text/html,x)', null],
    ['[livre](/book/zzz)', null],
    ['[relatif](chapitre-2)', null],
    ['[ancre](#haut)', null],
    ['[vide]()', null],
  ])('%s', (markdown, opened) => {
    const html = renderToStaticMarkup(<ModelAnswer text={markdown} />);
    if (opened === null) {
      expect(html).not.toMatch(/<a[ >]|href/);
      expect(html).toMatch(/<span data-testid="answer-link-text">[^<]+<\/span>/);
    } else {
      expect(html).toMatch(/<a href="[^"]*" rel="noopener noreferrer">/);
      expect(html).toContain(`href="${opened.replace(/&/g, '&amp;')}"`);
    }
  });
});

describe('a click on a link of an answer', () => {
  const fixture = bridgeAndHost();

  async function render(text: string) {
    const root = createRoot(fixture.host);
    await act(async () =>
      root.render(
        <AlertProvider>
          <ModelAnswer text={text} />
        </AlertProvider>,
      ),
    );
    return root;
  }
  const click = async (element: Element) => {
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    await act(async () => void element.dispatchEvent(event));
    return event;
  };

  it('opens the address through the system handler and never follows it in the window', async () => {
    const root = await render('Voir [le site](https://example.org/a) ou [le livre](/book/zzz).');
    const event = await click(fixture.host.querySelector('a')!);
    expect(event.defaultPrevented).toBe(true);
    expect(fixture.fake.openUrl.mock.calls).toEqual([['https://example.org/a']]);
    await click(fixture.host.querySelector('[data-testid="answer-link-text"]')!);
    expect(fixture.fake.openUrl).toHaveBeenCalledTimes(1);
    act(() => root.unmount());
  });

  it('says so when the system could not open it', async () => {
    fixture.fake.openUrl.mockRejectedValue('url not allowed: https://example.org/a');
    const root = await render('[le site](https://example.org/a)');
    await click(fixture.host.querySelector('a')!);
    expect(document.body.textContent).toContain("Le lien n'a pas pu être ouvert.");
    act(() => root.unmount());
  });
});
