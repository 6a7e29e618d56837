// The signed-in author of the main window, held in memory only.
import { createContext, useContext } from 'react';
import type { UserInfo } from '../api/commands';
import type { ServiceUser } from '../api/service/types';

export type SessionUser = (ServiceUser | UserInfo) & { termsAccepted?: boolean };

export interface Session {
  isConnected: boolean;
  accessToken: string;
  user: SessionUser | null;
}

export const kSignedOut: Session = { isConnected: false, accessToken: '', user: null };

export interface SessionValue {
  session: Session;
  setSession: (s: Session) => void;
}

export const SessionContext = createContext<SessionValue>({ session: kSignedOut, setSession: () => {} });

export function useSession(): SessionValue {
  return useContext(SessionContext);
}
