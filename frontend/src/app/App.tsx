// The application frame: the routes of every window.
import { BrowserRouter, Navigate, Route, Routes } from 'react-router';
import { LazyBoundary, lazyModule } from './lazyModule';
import { LoadingScreen } from './LoadingScreen';

const AutomationCheck = lazyModule(() => import('./automation/AutomationCheck'), 'AutomationCheck');

// The self-check screen exists only when a WebDriver session drives the window (the shell allows
// that only when started with --automation).
const underAutomation = typeof navigator !== 'undefined' && navigator.webdriver === true;

export function App() {
  return (
    <BrowserRouter>
      <Routes>
        <Route
          path="/automation-check"
          element={
            underAutomation ? (
              <LazyBoundary>
                <AutomationCheck />
              </LazyBoundary>
            ) : (
              <Navigate to="/" replace />
            )
          }
        />
        <Route path="*" element={<LoadingScreen />} />
      </Routes>
    </BrowserRouter>
  );
}
