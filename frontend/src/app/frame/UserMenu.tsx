// The user menu: the author's initial; name, e-mail, the settings page and logging out.
import { LogOut, Settings } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { appConfig } from '../../api/config';
import { useSession } from '../../session/SessionContext';
import { logout } from '../../session/windows';
import { useModal } from '../../shared/modal';

export function UserMenu() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { session } = useSession();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useModal(menu, () => setOpen(false), open);
  useEffect(() => {
    if (!open) return;
    const outside = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open]);

  const user = session.user;
  const initial = (user?.username ?? '').trim().charAt(0).toUpperCase() || '?';
  return (
    <div ref={box} className="relative" data-guide="user-dropdown">
      <button
        type="button"
        id="user-menu-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-label={t('userMenu.account')}
        title={t('userMenu.account')}
        className="flex h-9 w-9 items-center justify-center rounded-full bg-primary font-semibold text-white"
        onClick={() => (user ? setOpen(!open) : navigate('/login'))}
      >
        {initial}
      </button>
      {user ? (
        // Kept in the page while closed, so that its entries can be reached by id.
        <div ref={menu} id="user-menu" role="menu" hidden={!open} className="absolute right-0 top-11 z-30 w-64 rounded-xl border border-gray-dark bg-tertiary p-2 shadow-xl">
          <div className="border-b border-gray-dark px-3 py-2">
            <p className="truncate font-semibold">{user.username}</p>
            <p className="truncate text-sm text-text-secondary">{user.email}</p>
          </div>
          <a
            role="menuitem"
            id="user-settings"
            href={`${appConfig.baseUrl}settings`}
            target="_blank"
            rel="noreferrer"
            className="flex items-center gap-2 rounded-lg px-3 py-2 text-sm hover:bg-secondary"
          >
            <Settings size={16} />
            {t('userMenu.settings')}
          </a>
          <button role="menuitem" type="button" id="logout" className="flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm hover:bg-secondary" onClick={() => void logout()}>
            <LogOut size={16} />
            {t('userMenu.logout')}
          </button>
        </div>
      ) : null}
    </div>
  );
}
