// The application's mark (an open book under a spark on a green tile) and its name, shown by the
// loading screen and the sign-in and start-up screens.

export function LogoMark({ size = 64, className = '' }: { size?: number; className?: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" className={className} aria-hidden="true">
      <rect x="2" y="2" width="60" height="60" rx="15" className="fill-primary" />
      <path d="M11 23c7-3 14-2.5 20 2v25c-6-4-13-4.5-20-2z" className="fill-text-primary" />
      <path d="M53 23c-7-3-14-2.5-20 2v25c6-4 13-4.5 20-2z" className="fill-text-primary" opacity="0.82" />
      <path d="M32 7l2.2 5.8L40 15l-5.8 2.2L32 23l-2.2-5.8L24 15l5.8-2.2z" className="fill-primary-light" />
    </svg>
  );
}

export function Logo({ className = '' }: { className?: string }) {
  return (
    <div className={`flex items-center gap-4 ${className}`} role="img" aria-label="Ostrane Pennox">
      <LogoMark size={72} />
      <div className="flex flex-col leading-none">
        <span className="font-display text-sm uppercase tracking-[0.35em] text-text-secondary">Ostrane</span>
        <span className="font-display text-5xl text-text-primary">Pennox</span>
      </div>
    </div>
  );
}
