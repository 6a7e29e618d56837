import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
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
    expect(html).toContain('<a href="http://www.example.org">www.example.org</a>');
    expect(html).not.toMatch(/<script|<b[ >]|onclick/);
  });
});
