// The demo page: shows what the engine knows, what the shell offers, and every event the shell
// sends. Works in a plain browser too: commands are only offered when window.varnex exists.
'use strict';

const $ = (id) => document.getElementById(id);
const shell = () => window.varnex;

// ---- event log ----------------------------------------------------------------------------
const logList = $('event-log');
function logEvent(name, detail) {
  if (logList.querySelector('.empty')) logList.textContent = '';
  const item = document.createElement('li');
  const time = document.createElement('span');
  time.className = 'time';
  time.textContent = new Date().toLocaleTimeString();
  const label = document.createElement('span');
  label.className = 'name';
  label.textContent = name;
  const text = document.createElement('code');
  text.className = 'detail';
  text.textContent = detail === undefined ? '' : JSON.stringify(detail);
  item.append(time, label, text);
  logList.prepend(item);
  while (logList.children.length > 200) logList.lastChild.remove();
}
function clearLog() {
  logList.innerHTML = '<li class="empty">Nothing yet.</li>';
}
$('log-clear').addEventListener('click', clearLog);
clearLog();

// A shell command, logged with its outcome. Resolves with the result, or undefined on refusal.
async function invoke(command, args) {
  if (!shell()) return undefined;
  try {
    const result = await shell().invoke(command, args || {});
    logEvent(`→ ${command}`, result === undefined ? null : result);
    return result;
  } catch (err) {
    logEvent(`✕ ${command}`, String(err));
    return undefined;
  }
}

function facts(list, rows) {
  list.textContent = '';
  for (const [name, value] of rows) {
    const dt = document.createElement('dt');
    dt.textContent = name;
    const dd = document.createElement('dd');
    dd.textContent = value === null || value === undefined || value === '' ? '—' : String(value);
    list.append(dt, dd);
  }
}

// ---- sections -----------------------------------------------------------------------------
// One entry per card: `start` runs once at load; `on` maps shell events to handlers.
const sections = {
  engine: {
    async start() {
      try {
        const status = await (await fetch('/api/status', { cache: 'no-store' })).json();
        const query = new URLSearchParams(location.search);
        facts($('engine-facts'), [
          ['address', location.origin + '/'],
          ['window', query.get('window')],
          ['process', status.pid],
          ['runtime', `Node ${status.node} on ${status.platform}`],
          ['started', new Date(status.startedAt).toLocaleString()],
          ['arguments', status.args.join(' ')],
          ['login path', status.shell.loginPath ? 'yes (packaged run)' : 'no (development run)'],
          ['log file', status.shell.log],
        ]);
        const key = status.key;
        facts($('key-facts'), [
          ['asked the shell', key.asked ? 'yes' : 'no (VARNEX_SHELL_KEY not set)'],
          ['received', key.received ? 'yes' : 'no'],
          ['length', key.length],
          ['fingerprint', key.fingerprint],
          ['error', key.error],
        ]);
      } catch (err) {
        facts($('engine-facts'), [['status', `could not reach the engine: ${err}`]]);
      }
    },
  },

  close: {
    start() {
      for (const button of document.querySelectorAll('[data-close]')) {
        button.addEventListener('click', () => {
          $('close-question').hidden = true;
          invoke('close_answer', { close: button.dataset.close === 'true' });
        });
      }
      $('close-texts').addEventListener('click', () => invoke('close_texts', {
        message: 'The demo page is not answering. Close it anyway?',
        close: 'Close',
        wait: 'Wait',
      }));
    },
    on: {
      'varnex-close-request'(event) {
        if (!$('close-ask').checked) return;  // let the close go ahead
        event.preventDefault();
        $('close-question').hidden = false;
      },
    },
  },

  updates: {
    start() {
      const show = (state) => {
        if (state !== undefined) $('update-state').textContent = JSON.stringify(state, null, 2);
      };
      $('update-refresh').addEventListener('click', async () => show(await invoke('update_state')));
      $('update-check').addEventListener('click', () => invoke('update_check', { byHand: true }));
      $('update-download').addEventListener('click', () => invoke('update_download'));
      $('update-restart').addEventListener('click', () => invoke('update_restart'));
      if (shell()) invoke('update_state').then(show);
    },
    on: {
      'varnex-update'(event) {
        $('update-state').textContent = JSON.stringify(event.detail, null, 2);
      },
    },
  },

  window: {
    start() {
      const show = (value) => { $('window-result').textContent = JSON.stringify(value ?? null); };
      $('window-maximize').addEventListener('click', () => invoke('window.toggle_maximize'));
      $('dialog-open').addEventListener('click', async () =>
        show(await invoke('dialog.open', { title: 'Open a file' })));
      $('dialog-save').addEventListener('click', async () =>
        show(await invoke('dialog.save', { title: 'Save as', defaultPath: 'demo.txt' })));
      $('clipboard-read').addEventListener('click', async () =>
        show(await invoke('clipboard.read_text')));
      // Dragging the header moves the window.
      $('drag-region').addEventListener('mousedown', (event) => {
        if (event.button === 0 && event.target.closest('button') === null)
          invoke('window.start_dragging');
      });
    },
  },

  drops: {
    on: {
      'varnex-drop'(event) {
        const zone = $('dropzone');
        const detail = event.detail || {};
        const type = String(detail.type || '');
        zone.classList.toggle('over', type === 'enter' || type === 'over');
        if (type === 'drop') {
          const paths = detail.paths || [];
          zone.textContent = paths.length ? paths.join('\n') : 'Dropped nothing';
        } else if (type === 'leave') {
          zone.textContent = 'Drag files over the window';
        }
      },
    },
  },

  menu: {
    on: {
      'varnex-menu-bar'() {},  // logged below; a real page would open search or close a tab
    },
  },
};

const shellEvents = ['varnex-close-request', 'varnex-menu-bar', 'varnex-update', 'varnex-drop'];
for (const name of shellEvents) {
  window.addEventListener(name, (event) => {
    // Drag moves arrive many times a second: keep the log readable.
    if (!(name === 'varnex-drop' && event.detail && event.detail.type === 'over'))
      logEvent(name, event.detail === null ? undefined : event.detail);
    for (const section of Object.values(sections)) {
      const handler = section.on && section.on[name];
      if (handler) handler(event);
    }
  });
}

function showShell() {
  const pill = $('bridge-pill');
  const present = Boolean(shell());
  pill.textContent = present ? 'inside the Varnex shell' : 'in a plain browser';
  pill.className = `pill ${present ? 'good' : 'warn'}`;
  for (const button of document.querySelectorAll('[data-needs-shell]')) button.disabled = !present;
}

showShell();
for (const section of Object.values(sections)) if (section.start) section.start();
