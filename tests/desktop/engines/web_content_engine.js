#!/usr/bin/env node
// A test engine for what a page meets in the web view: renderer ends, new-window requests,
// downloads, permission requests, the context menu and the developer keys. It serves one page
// whose parts sit at fixed places (so a test can click them) and writes every report the page
// sends as one JSON line to $VARNEX_TEST_REPORT. At the end of its input it writes
// $VARNEX_TEST_MARKER and exits by itself.
//
// The page reports {event: "loaded", load: n, bridge: <update_state's answer>} at each load (n
// counts the loads the engine served), the results of the web APIs it tried, and the menu events.
// It knows the modes (?mode=...):
//   plain        load reports and menu events only
//   new-windows  a window.open from a timer at load; buttons for the rest
//   downloads    starts the download of /files/report.csv (a link with `download`), then, once
//                /next answers (the test writes $VARNEX_TEST_GO), navigates to /files/data.bin,
//                a type the web view cannot show
//   many-downloads  once loaded, five iframes, each the download of /files/part-<k>.csv (an
//                attachment): fewer than the six connections a host gets, so the page's own
//                requests are never held up behind downloads that wait for their turn
//   save-over    asks the shell for dialog.save at load, suggesting $HOME/Downloads/report.csv
//   print        calls window.print() once loaded
//   permissions  geolocation, the microphone and the Permissions API at load; notifications and pointer
//                lock from the button (they need a user's gesture)
//   maximize     asks the shell to toggle the window's maximised state once loaded
//   flood        row 0: one click makes 30 window.open calls and clicks a target=_blank link;
//                row 1: a cross-origin iframe (a second port) whose button makes 30 more;
//                row 2: window.open of an address with credentials, a query and a fragment
// The engine itself writes {"started": pid} as it starts, so a test can count engines.
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode('plain');

frame.record({ started: process.pid });
frame.exitAtEndOfInput();

function report(seen) {
  seen.at = Date.now();
  frame.record(seen);
}

let loads = 0;

// Parts are 300 x 80 at x 20, one per row of 100 from y 20: row r is clicked at (170, 70 + 100 r).
// The flood's iframe, on a second port: another origin.
const framePage = `<!doctype html><html><body style="margin:0">
<button id="frame" style="width:300px;height:80px;border:0">flood from a frame</button>
<script>
document.getElementById('frame').onclick = () => {
  for (let i = 0; i < 30; ++i) window.open('https://example.test/frame-' + i);
};
</script></body></html>`;
let framePort = 0;

const page = (load) => `<!doctype html>
<html><head><meta charset="utf-8"><title>web content page</title>
<style>
html,body{margin:0;height:100%;background:#e8e8e8;font:16px sans-serif}
.part{position:absolute;left:20px;width:300px;height:80px;display:block;background:#fff;
      border:0;padding:0;text-align:center;line-height:80px;color:#000}
</style></head>
<body>
<button class="part" id="open" style="top:20px">window.open</button>
<a class="part" id="blank" style="top:120px" href="https://example.test/from-link?x=1" target="_blank">target=_blank</a>
<button class="part" id="file" style="top:220px">window.open file:</button>
<form method="post" action="https://example.test/from-form" target="_blank">
  <button class="part" id="form" style="top:320px">form post</button></form>
<button class="part" id="ask" style="top:420px">notification and pointer lock</button>
<a class="part" id="link" style="top:520px" href="https://example.test/menu-link">a link</a>
<input class="part" id="text" style="top:620px" value="some text">
<a id="download" href="/files/report.csv" download="report.csv" style="display:none">download</a>
${mode === 'flood' ? `<button class="part" id="flood" style="top:20px;z-index:1">flood</button>
<iframe class="part" id="frame" style="top:120px;z-index:1" src="http://127.0.0.1:${framePort}/frame"></iframe>
<button class="part" id="credentials" style="top:220px;z-index:1">credentials</button>
<a id="blank-flood" href="https://example.test/flood-link" target="_blank" style="display:none">x</a>` : ''}
<script>
'use strict';
const mode = new URLSearchParams(location.search).get('mode');
function report(seen) {
  const request = new XMLHttpRequest();
  request.open('POST', '/report', false);
  request.send(JSON.stringify(seen));
}
// How long each web API took to answer, and what it said.
function timed(name, promise) {
  const started = performance.now();
  promise.then((value) => report({ event: 'api', name, ok: true, value, ms: performance.now() - started }),
               (error) => report({ event: 'api', name, ok: false, error: error && (error.name || String(error)),
                                   code: error && error.code, ms: performance.now() - started }));
}
document.getElementById('open').onclick = () => window.open('https://example.test/from-open');
document.getElementById('file').onclick = () => window.open('file:///etc/hostname');
document.getElementById('ask').onclick = () => {
  timed('notification', Notification.requestPermission());
  timed('pointer-lock', new Promise((resolve, reject) => {
    document.addEventListener('pointerlockchange', () => resolve('locked'), { once: true });
    document.addEventListener('pointerlockerror', () => reject(new Error('pointerlockerror')), { once: true });
    document.body.requestPointerLock();
  }));
};
window.addEventListener('resize', () => report({ event: 'resize', width: innerWidth, height: innerHeight }));
window.addEventListener('varnex-menu-bar', (event) => report({ event: 'menu-bar', detail: event.detail }));

if (mode === 'new-windows') {
  setTimeout(() => report({ event: 'timer-open', value: String(window.open('https://example.test/from-timer')) }), 50);
}
if (mode === 'permissions') {
  timed('geolocation', new Promise((resolve, reject) =>
    navigator.geolocation.getCurrentPosition(() => resolve('position'), reject)));
  timed('media', navigator.mediaDevices.getUserMedia({ audio: true }).then(() => 'stream'));
  for (const name of ['geolocation', 'notifications', 'camera', 'microphone'])
    timed('query-' + name, navigator.permissions.query({ name }).then((status) => status.state));
}
if (mode === 'downloads') {
  document.getElementById('download').click();
  fetch('/next', { method: 'POST' }).then(() => { location.href = '/files/data.bin'; });
}
if (mode === 'flood') {
  const frame = document.getElementById('frame');
  const frameLoaded = () => report({ event: 'frame-loaded' });
  if (frame.contentDocument === null) frameLoaded();  // cross-origin: already past about:blank
  else frame.addEventListener('load', frameLoaded, { once: true });
  document.getElementById('flood').onclick = () => {
    for (let i = 0; i < 30; ++i) window.open('https://example.test/flood-' + i);
    document.getElementById('blank-flood').click();
  };
  document.getElementById('credentials').onclick = () =>
    window.open('http://user:pass@127.0.0.1:1/cred?token=secret#frag');
}
function startDownloads() {
  if (mode !== 'many-downloads') return;
  for (let k = 1; k <= 5; k++) {
    const frame = document.createElement('iframe');
    frame.style.cssText = 'position:absolute;left:400px;top:0;width:10px;height:10px';
    frame.src = '/files/part-' + k + '.csv';
    document.body.appendChild(frame);
  }
}
if (mode === 'save-over') {
  timed('dialog.save', window.varnex.invoke('dialog.save', { defaultPath: ${JSON.stringify(String(process.env.HOME) + '/Downloads/report.csv')} }));
}
if (mode === 'maximize') {
  window.varnex.invoke('window.toggle_maximize', {}).then(
    () => report({ event: 'maximize', ok: true }), (error) => report({ event: 'maximize', ok: false, error: String(error) }));
}
window.varnex.invoke('update_state', null).then(
  (value) => {
    report({ event: 'loaded', load: ${load}, width: innerWidth, height: innerHeight, bridge: { ok: true, value } });
    startDownloads();
    if (mode === 'print') {
      window.print();
      report({ event: 'printed' });
    }
  },
  (error) => report({ event: 'loaded', load: ${load}, bridge: { ok: false, error: String(error) } }));
</script></body></html>`;

const server = http.createServer((req, res) => {
  const taken = frame.takeReport(req, res, (body) => {
    const seen = JSON.parse(body);
    seen.enginePid = process.pid;
    report(seen);
  });
  if (taken) return;
  if (req.method === 'POST' && req.url === '/next') {
    frame.whenTaken(frame.goFile, () => {
      res.writeHead(204);
      res.end();
    });
    return;
  }
  if (req.url === '/files/report.csv') {
    res.writeHead(200, { 'Content-Type': 'text/csv' });
    res.end('kind,count\nreport,1\n');
    return;
  }
  const part = /^\/files\/(part-[0-9]+\.csv)$/.exec(req.url);
  if (part) {
    report({ event: 'file', name: part[1] });
    res.writeHead(200, { 'Content-Type': 'text/csv', 'Content-Disposition': `attachment; filename="${part[1]}"` });
    res.end('part\n');
    return;
  }
  if (req.url === '/files/data.bin') {
    res.writeHead(200, { 'Content-Type': 'application/x-varnex-test-data' });
    res.end('data the web view cannot show\n');
    return;
  }
  if (req.url === '/favicon.ico') {
    frame.notFound(res);
    return;
  }
  loads += 1;
  frame.sendPage(res, page(loads));
});

const frames = http.createServer((req, res) => {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  res.end(framePage);
});

frame.listen(frames, () => {
  framePort = frames.address().port;
  frame.serve(server, `/?mode=${mode}`);
});
