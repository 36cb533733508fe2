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
  if (!$('search').hidden) filterLog();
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
      $('close-texts').addEventListener('click', async () => {
        const texts = {
          message: 'The demo page is not answering. Close it anyway?',
          close: 'Close',
          wait: 'Wait',
        };
        if (await invoke('close_texts', texts) === null) {
          $('close-texts-note').textContent =
            `Stored: a hung page gets a dialog after 5 s — “${texts.message}” [${texts.close}] [${texts.wait}]`;
        }
      });
    },
    on: {
      'varnex-close-request'(event) {
        if ($('close-hang').checked) {
          // Hung for real: the close event's script cannot complete until the loop ends.
          $('close-hang').checked = false;
          const until = Date.now() + 10000;
          while (Date.now() < until) { /* spin */ }
          return;
        }
        if (!$('close-ask').checked) return;  // let the close go ahead
        event.preventDefault();
        $('close-question').hidden = false;
        $('close-question').querySelector('.primary').focus();
      },
    },
  },

  updates: {
    start() {
      $('update-refresh').addEventListener('click', async () => this.show(await invoke('update_state')));
      $('update-check').addEventListener('click', () => invoke('update_check', { byHand: true }));
      $('update-download').addEventListener('click', () => invoke('update_download'));
      $('update-restart').addEventListener('click', () => invoke('update_restart'));
      if (shell()) invoke('update_state').then((state) => this.show(state));
    },
    show(state) {
      if (state === undefined) return;
      $('update-state').textContent = JSON.stringify(state, null, 2);
      const phase = state && state.status;
      $('update-phase').textContent = phase ? String(phase) : '';
      $('update-phase').hidden = !phase;
    },
    on: {
      'varnex-update'(event) {
        sections.updates.show(event.detail);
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
        if (type === 'enter') {
          const count = (detail.paths || []).length;
          zone.textContent = `Drop ${count} item${count === 1 ? '' : 's'} here`;
        } else if (type === 'leave') {
          zone.textContent = 'Drag files over the window';
        } else if (type === 'drop') {
          zone.textContent = 'Drag files over the window';
          const packages = new Set(detail.packages || []);
          const list = $('drop-list');
          list.textContent = '';
          for (const path of detail.paths || []) {
            const item = document.createElement('li');
            const name = document.createElement('code');
            name.textContent = path;
            item.append(name);
            if (packages.has(path)) {
              const badge = document.createElement('span');
              badge.className = 'badge';
              badge.textContent = 'package';
              item.append(badge);
            }
            list.append(item);
          }
          if (!list.children.length) list.innerHTML = '<li class="muted">Dropped nothing</li>';
        }
      },
    },
  },

  menu: {
    start() {
      $('search-input').addEventListener('input', filterLog);
      $('search-input').addEventListener('keydown', (event) => {
        if (event.key === 'Escape') closeSearch();
      });
      $('search-close').addEventListener('click', closeSearch);
      // In a plain browser no menu sends search.open: the page's own key does.
      document.addEventListener('keydown', (event) => {
        if (!shell() && (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === 'k') {
          event.preventDefault();
          openSearch();
        }
      });
    },
    on: {
      'varnex-menu-bar'(event) {
        if (event.detail === 'search.open') openSearch();
        else if (event.detail === 'tab.close') toast('Close Tab: this demo has no tabs to close.');
      },
    },
  },
};

// ---- search box and toast ----------------------------------------------------------------------
function openSearch() {
  $('search').hidden = false;
  $('search-input').focus();
  $('search-input').select();
  filterLog();
}
function closeSearch() {
  $('search').hidden = true;
  $('search-input').value = '';
  filterLog();
}
function filterLog() {
  const words = $('search-input').value.trim().toLowerCase();
  let shown = 0;
  for (const item of logList.children) {
    const match = !words || item.textContent.toLowerCase().includes(words);
    item.hidden = !match;
    if (match) shown += 1;
  }
  $('search-count').textContent = words ? `${shown} in the event log` : '';
}
let toastTimer = 0;
function toast(text) {
  const box = $('toast');
  box.textContent = text;
  box.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => { box.hidden = true; }, 3000);
}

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
