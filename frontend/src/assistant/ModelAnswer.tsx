// A model's chat answer drawn from its Markdown, GitHub-flavoured (tables, task lists,
// strike-through, autolinks). Raw HTML in the answer is dropped, never drawn.
import Markdown from 'react-markdown';
import remarkGfm from 'remark-gfm';
import './chatMarkdown.css';

export function ModelAnswer({ text }: { text: string }) {
  return (
    <div className="chat-markdown" data-testid="model-message">
      <Markdown remarkPlugins={[remarkGfm]} skipHtml>
        {text}
      </Markdown>
    </div>
  );
}
