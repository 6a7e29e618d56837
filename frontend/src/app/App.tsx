// The routes of every window, all behind the migration gate.
import { BrowserRouter, Navigate, Route, Routes } from 'react-router';
import { MigrationGate } from '../session/MigrationGate';
import { LazyBoundary, lazyModule } from '../shared/lazyModule';
import { homeScreen } from './homeScreen';
import { loginScreens } from './loginScreens';
import { MainLayout } from './MainLayout';

const AutomationCheck = lazyModule(() => import('./automation/AutomationCheck'), 'AutomationCheck');
const BookLoader = lazyModule(() => import('./book/BookLoader'), 'BookLoader');
const BookEntry = lazyModule(() => import('./book/BookEntry'), 'BookEntry');
const ChapterRoute = lazyModule(() => import('./book/ChapterRoute'), 'ChapterRoute');

// The self-check screen exists only when a WebDriver session drives the window (the shell allows
// that only when started with --automation).
const underAutomation = typeof navigator !== 'undefined' && navigator.webdriver === true;

const lazy = (element: React.ReactNode) => <LazyBoundary>{element}</LazyBoundary>;

export function App() {
  return (
    <BrowserRouter>
      <MigrationGate>
        <Routes>
          <Route
            path="/automation-check"
            element={underAutomation ? lazy(<AutomationCheck />) : <Navigate to="/" replace />}
          />
          <Route path="/login" element={lazy(<loginScreens.layout.Component />)}>
            <Route index element={lazy(<loginScreens.login.Component />)} />
            <Route path="login" element={lazy(<loginScreens.login.Component />)} />
            <Route path="register" element={lazy(<loginScreens.register.Component />)} />
            <Route path="reset-password" element={lazy(<loginScreens.resetPassword.Component />)} />
            <Route path="offline" element={lazy(<loginScreens.offline.Component />)} />
          </Route>
          <Route path="/" element={<MainLayout />}>
            <Route index element={lazy(<homeScreen.Component />)} />
            <Route path="book/:bookId" element={lazy(<BookLoader />)}>
              <Route index element={lazy(<BookEntry />)} />
              <Route path="chapter/:chapterId" element={lazy(<ChapterRoute />)} />
            </Route>
            <Route path="*" element={<Navigate to="/" replace />} />
          </Route>
        </Routes>
      </MigrationGate>
    </BrowserRouter>
  );
}
