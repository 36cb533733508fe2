"use strict";
async function showVersion() {
    const shell = window.varnex;
    if (!shell)
        return;
    const info = await shell.invoke('app.info');
    const shown = document.getElementById('version');
    if (shown)
        shown.textContent = info.version;
    await fetch('/api/shown', { method: 'POST', body: `${info.name} ${info.version}` });
}
showVersion().catch((reason) => console.error(String(reason)));
