// Saves bytes through the web view's download: the shell puts the file in the user's download
// folder under a safe name that never replaces an existing file.
export function saveDownload(file: Blob, name: string): void {
  const url = URL.createObjectURL(file);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download has read the blob by the time a minute has passed.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
}
