// What a settings panel knows of the dialog around it: whose settings it shows (a book, or a
// series for the panels that serve both), and the save button, which runs what the panel hands it.
import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';

export type SettingsOwner = { kind: 'book'; bookId: string } | { kind: 'series'; seriesId: string };

/** The panel's save operation; it reports its own outcome (alerts) and resolves when done. */
export type SaveAction = () => Promise<void>;

interface SettingsFrameValue {
  owner: SettingsOwner | null;
  setSave: (save: SaveAction | null) => void;
}

const SettingsFrameContext = createContext<SettingsFrameValue>({ owner: null, setSave: () => {} });

export function SettingsFrameProvider(props: { owner: SettingsOwner; setSave: (save: SaveAction | null) => void; children: ReactNode }) {
  return (
    <SettingsFrameContext.Provider value={{ owner: props.owner, setSave: props.setSave }}>
      {props.children}
    </SettingsFrameContext.Provider>
  );
}

/** The book or series whose settings are open (null outside a settings dialog). */
export function useSettingsOwner(): SettingsOwner | null {
  return useContext(SettingsFrameContext).owner;
}

/**
 * Hands the dialog's save button this panel's save operation, always the latest one the panel
 * rendered (so it saves what is on screen), and takes it back when the panel closes.
 */
export function useSettingsSave(save: SaveAction): void {
  const { setSave } = useContext(SettingsFrameContext);
  const latest = useRef(save);
  latest.current = save;
  useEffect(() => {
    setSave(() => latest.current());
    return () => setSave(null);
  }, [setSave]);
}
