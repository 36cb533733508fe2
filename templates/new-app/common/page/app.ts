// The page's script: `tsc -p .` in the app folder checks it against the shell's page API
// (types/varnex.d.ts) and writes app.js beside it, which the engine serves.

async function showVersion(): Promise<void> {
  const shell = window.varnex;
  if (!shell) return;  // a plain browser: no shell around the page
  const info: Varnex.AppInfo = await shell.invoke('app.info');
  const shown = document.getElementById('version');
  if (shown) shown.textContent = info.version;
  // The engine logs what the page shows: one line on its standard error.
  await fetch('/api/shown', { method: 'POST', body: `${info.name} ${info.version}` });
}

showVersion().catch((reason: unknown) => console.error(String(reason)));
