// Entry of every window: theme and language from the stored preferences, the reload on a sign-in
// anywhere, then the application.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hasBridge } from './api/bridge';
import { kAuthSuccessEvent, listen } from './api/shell';
import { App } from './app/App';
import i18n, { initialLanguage } from './i18n';
import { applyTheme, initialTheme } from './i18n/theme';
import './app/index.css';

applyTheme(initialTheme());
void i18n.changeLanguage(initialLanguage());
if (hasBridge()) void listen(kAuthSuccessEvent, () => window.location.reload()).catch(() => {});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
