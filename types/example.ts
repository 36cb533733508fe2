// A page that uses every command and every event of the page API, checked against
// types/varnex.d.ts by `tsc --strict --noEmit` (tests/docs). The lines marked @ts-expect-error
// are uses the declarations must refuse.

async function everyCommand(shell: Varnex.Api): Promise<void> {
  const nothing: null = await shell.invoke('close_answer', { close: true });
  await shell.invoke('close_texts', { message: 'The page is busy. Close anyway?', close: 'Close', wait: 'Wait' });

  const state: Varnex.UpdateState = await shell.invoke('update_state');
  const status: Varnex.UpdateStatus = state.status;
  if (state.version !== undefined) console.log(state.version, state.notes ?? '', state.installFailed === true);
  if (state.mode === 'never' || state.offline) console.log('no automatic checks');
  if (state.checked !== undefined) console.log(new Date(state.checked), state.checkFailed === true);
  await shell.invoke('update_check', { byHand: true });
  try {
    await shell.invoke('update_download', {});
  } catch (refusal) {
    console.log(String(refusal));
  }
  await shell.invoke('update_restart');
  const app: Varnex.AppInfo = await shell.invoke('app.info');
  console.log(app.name, app.id, app.version);

  await shell.invoke('window.start_dragging');
  await shell.invoke('window.toggle_maximize', {});
  const opened: string | string[] | null = await shell.invoke('dialog.open', {
    title: 'Open',
    defaultPath: '/tmp',
    filters: [{ name: 'Pictures', extensions: ['png', 'jpg'] }, { name: 'All files', extensions: ['*'] }],
    multiple: true,
    directory: false,
  });
  if (Array.isArray(opened)) opened.forEach((path) => console.log(path.length));
  const saved: string | null = await shell.invoke('dialog.save', { defaultPath: '/tmp/notes.txt' });
  const text: string | null = await shell.invoke('clipboard.read_text');
  await shell.invoke('clipboard.write_text', { text: 'never granted' }).catch((refusal: Varnex.Refusal) => refusal);
  console.log(nothing, status, saved, text);

  // @ts-expect-error close_answer needs its close argument
  await shell.invoke('close_answer', {});
  // @ts-expect-error byHand is a boolean
  await shell.invoke('update_check', { byHand: 'yes' });
  // @ts-expect-error the key is byHand, not by_hand
  await shell.invoke('update_check', { by_hand: true });
  // @ts-expect-error close_texts needs all three texts
  await shell.invoke('close_texts', { message: 'm', close: 'c' });
  // @ts-expect-error no such command
  await shell.invoke('update_install');
  // @ts-expect-error app.info takes no arguments
  await shell.invoke('app.info', { verbose: true });
  // @ts-expect-error update_state answers an object, not a string
  const wrong: string = await shell.invoke('update_state');
  console.log(wrong);
}

function everyEvent(): void {
  window.addEventListener('varnex-close-request', (event) => {
    event.preventDefault();
    window.varnex?.invoke('close_answer', { close: false });
  });
  window.addEventListener('varnex-menu-bar', (event) => {
    const item: 'search.open' | 'tab.close' = event.detail;
    console.log(item);
  });
  window.addEventListener('varnex-update', (event) => {
    const status: Varnex.UpdateStatus = event.detail.status;
    console.log(status);
  });
  window.addEventListener('varnex-drop', (event) => {
    const drop = event.detail;
    switch (drop.type) {
      case 'enter': console.log(drop.paths, drop.x, drop.y); break;
      case 'over': console.log(drop.x, drop.y); break;
      case 'drop': console.log(drop.paths, drop.packages, drop.x, drop.y); break;
      case 'leave': break;
    }
    // @ts-expect-error only a drop lists packages
    if (drop.type === 'enter') console.log(drop.packages);
  });
}

// @ts-expect-error the API is absent outside the main window's top frame: check before use
window.varnex.invoke('update_state');

if (window.varnex) {
  everyEvent();
  everyCommand(window.varnex).catch((refusal: Varnex.Refusal) => console.log(refusal));
}

// The refusals a page can match: the bound on calls in flight names its command.
const tooMany: Varnex.TooManyInFlight = 'invalid arguments: too many calls of update_state in flight';
const wrongKey: Varnex.ArgumentRefusal<'close_answer'> =
  'invalid arguments: command close_answer: key close must be a boolean';
const limits: Varnex.InFlightBounds = { perCommand: 64, commands: 32 };
const busy = (refusal: Varnex.Refusal): boolean =>
  refusal.startsWith('invalid arguments: too many calls of ') && refusal.endsWith(' in flight');
console.log(busy(tooMany), wrongKey, limits.perCommand * limits.commands);
// @ts-expect-error the bound's text names a command of the API
const notACommand: Varnex.TooManyInFlight = 'invalid arguments: too many calls of nothing in flight';
// @ts-expect-error the bounds are the shell's, not the page's
const otherLimits: Varnex.InFlightBounds = { perCommand: 100, commands: 32 };
