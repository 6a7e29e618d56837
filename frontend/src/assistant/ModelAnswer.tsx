// A model's chat answer drawn from its Markdown, GitHub-flavoured (tables, task lists,
// strike-through, autolinks). Raw HTML in the answer is dropped, never drawn. A link never moves
// the window: one to the web, a mail address or a phone number opens in the system's handler; any
// other (a script, a local file, another program's scheme, an address inside the application) is
// drawn as its plain text.
import type { ComponentPropsWithoutRef, MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import Markdown, { defaultUrlTransform, type Components, type UrlTransform } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { openUrl } from '../api/shell';
import { useAlerts } from '../shared/alerts';
import './chatMarkdown.css';

const kOpenedProtocols = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** The address an answer's link opens through the system's handler, or null: drawn as text. */
export function openedAddress(href: string | undefined): string | null {
  if (!href) return null;
  let url: URL;
  try {
    // No base: a relative address names a screen of the application, which an answer never opens.
    url = new URL(href);
  } catch {
    return null;
  }
  return kOpenedProtocols.has(url.protocol) ? url.href : null;
}

function AnswerLink({ href, children }: ComponentPropsWithoutRef<'a'>) {
  const { t } = useTranslation();
  const { showError } = useAlerts();
  const address = openedAddress(href);
  if (!address) return <span data-testid="answer-link-text">{children}</span>;
  const open = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    openUrl(address).catch(() => showError(t('lumoraConversation.linkError')));
  };
  return (
    <a href={address} rel="noopener noreferrer" onClick={open}>
      {children}
    </a>
  );
}

const kComponents: Components = { a: AnswerLink };
// A link's address reaches AnswerLink as written, which decides on it (the renderer's own rule
// would blank a phone number); other addresses (images) follow the renderer's rule.
const keepLinks: UrlTransform = (url, key) => (key === 'href' ? url : defaultUrlTransform(url));

export function ModelAnswer({ text }: { text: string }) {
  return (
    <div className="chat-markdown" data-testid="model-message">
      <Markdown remarkPlugins={[remarkGfm]} skipHtml components={kComponents} urlTransform={keepLinks}>
        {text}
      </Markdown>
    </div>
  );
}
