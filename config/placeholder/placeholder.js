// Shows that the window talks to the back end: the platform it answers.
const status = document.getElementById('status');
const shell = window.__PENNOX__;
if (!shell) {
  status.textContent = 'No shell bridge in this page.';
} else {
  shell.invoke('get_platform').then(
    (platform) => { status.textContent = 'Back end ready (' + platform + ').'; },
    (err) => { status.textContent = 'Back end error: ' + err; },
  );
}
