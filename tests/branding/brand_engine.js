#!/usr/bin/env node
// A test engine for the branding tests. It asks its shell for the storage key ("key?"), then
// serves a page that reports, each as one JSON line in $VARNEX_TEST_REPORT: its load with the
// key the engine was given and the update state the page reads, and every menu event. When its
// standard input ends it writes $VARNEX_TEST_MARKER and exits.
//
// VARNEX_TEST_ENGINE_MODE:
//   serve         (default) the page lets every close go ahead
//   refuse-first  the page refuses the first close request (and reports it), allows the rest
//   words         print a line of plain words instead of an address
'use strict';

const fs = require('fs');
const http = require('http');
const readline = require('readline');

const mode = process.env.VARNEX_TEST_ENGINE_MODE || 'serve';
const reportFile = process.env.VARNEX_TEST_REPORT;
const markerFile = process.env.VARNEX_TEST_MARKER;

function ended() {
  if (markerFile) fs.writeFileSync(markerFile, `${process.pid}\n`);
  process.exit(0);
}

if (mode === 'words') {
  process.stdin.resume();
  process.stdin.on('end', ended);
  process.stdout.write('this is not an address\n');
  return;
}

const page = (key) => `<!doctype html>
<html><head><meta charset="utf-8"><title>brand page</title></head>
<body><h1>brand page</h1>
<script>
let seq = 0;
let closes = 0;
function report(what) {
  what.seq = ++seq;
  fetch('/report', { method: 'POST', body: JSON.stringify(what) });
}
addEventListener('varnex-menu-bar', (event) => report({ event: 'menu-bar', detail: event.detail }));
if (${JSON.stringify(mode)} === 'refuse-first') {
  addEventListener('varnex-close-request', (event) => {
    event.preventDefault();
    closes += 1;
    report({ event: 'close-request', count: closes });
    window.varnex.invoke('close_answer', { close: closes > 1 });
  });
}
window.varnex.invoke('update_state', {}).then(
  (state) => report({ event: 'loaded', key: ${JSON.stringify(key)}, state }),
  (error) => report({ event: 'loaded', key: ${JSON.stringify(key)}, error: String(error) }));
</script></body></html>`;

function serve(answer) {
  const body = page(answer.key === undefined ? null : answer.key);
  const server = http.createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/report') {
      let text = '';
      req.on('data', (chunk) => { text += chunk; });
      req.on('end', () => {
        fs.appendFileSync(reportFile, text + '\n');
        res.end('ok');
      });
      return;
    }
    res.setHeader('Content-Type', 'text/html');
    res.end(body);
  });
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`http://127.0.0.1:${server.address().port}/\n`);
  });
}

const lines = readline.createInterface({ input: process.stdin });
lines.once('line', (line) => serve(JSON.parse(line)));
lines.on('close', ended);
process.stdout.write('key?\n');
