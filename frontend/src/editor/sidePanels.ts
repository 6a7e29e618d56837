// Which side panel is open beside the page (at most one) and which buttons a version offers.
export type SidePanel = 'companion' | 'ghostwriter' | 'preferences' | 'corrector';

export const kVersion = { prompt: 1, draft: 2, refine: 3, review: 4, final: 5 } as const;

export interface PanelContext {
  version: number;
  offline: boolean;
  localBook: boolean;
  /** The book's assistant switch; absent counts as on. */
  lumoraEnabled?: boolean;
}

export function offeredPanels(c: PanelContext): Record<SidePanel, boolean> {
  return {
    preferences: true,
    ghostwriter: c.version === kVersion.draft && !c.offline && !c.localBook && c.lumoraEnabled !== false,
    companion: c.version >= kVersion.refine && c.version <= kVersion.final,
    corrector: c.version === kVersion.refine,
  };
}

/** The open panel after a chapter or version change: the corrector opens on the refine version. */
export function panelAfterLoad(open: SidePanel | null, version: number, changed: boolean): SidePanel | null {
  if (changed && version === kVersion.refine) return 'corrector';
  if (open === 'ghostwriter' && version !== kVersion.draft) return null;
  return open;
}
