#!/usr/bin/env node
// A test engine for the close cases. It serves one page whose close listener behaves as
// $VARNEX_TEST_ENGINE_MODE says, and writes every close request and menu event the page sees as
// one JSON line to $VARNEX_TEST_REPORT. At the end of its input it writes $VARNEX_TEST_MARKER and
// exits by itself; the marker holds its pid and the wall-clock time of the end, in ms.
//
// Modes (passed to the page in its address as ?mode=...):
//   plain   a listener that reports and does not cancel
//   ask     cancel, report, then wait for the test's answer: the engine holds /answer until the
//           file $VARNEX_TEST_GO exists, hands its text ("true" or "false") to the page, and
//           removes it; the page sends it with close_answer
//   hang    store close texts at load, then spin for ever in the close listener
//   hang-bare  the same without close texts
//   silent  no listener at all; only the load is reported (for the benchmark)
//   instant cancel and answer close_answer true at once; only the load is reported
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode('plain');

frame.exitAtEndOfInput(() => {
  const now = performance.timeOrigin + performance.now();
  return `${process.pid} ${now.toFixed(3)}\n`;
});

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>close page</title>
<style>html,body{margin:0;height:100%;background:#36c;}</style></head>
<body><h1>close page</h1>
<script>
'use strict';
const mode = new URLSearchParams(location.search).get('mode');
let requests = 0;
// Synchronous, so a report is out before a hanging listener stops the page.
function report(seen) {
  const request = new XMLHttpRequest();
  request.open('POST', '/report', false);
  request.send(JSON.stringify(seen));
}
async function answer(n) {
  const reply = await fetch('/answer', { method: 'POST' });
  const close = (await reply.text()) === 'true';
  let result;
  try {
    result = await window.varnex.invoke('close_answer', { close });
  } catch (error) {
    result = 'refused: ' + error;
  }
  report({ event: 'answered', n, close, result });
}
if (mode === 'hang') {
  window.varnex.invoke('close_texts', {
    message: 'The page is not answering.', close: 'Close anyway', wait: 'Keep waiting',
  }).then(() => report({ event: 'texts' }), (error) => report({ event: 'texts', error: String(error) }));
}
if (mode === 'instant') {
  window.addEventListener('varnex-close-request', (event) => {
    event.preventDefault();
    window.varnex.invoke('close_answer', { close: true });
  });
} else if (mode !== 'silent') {
  window.addEventListener('varnex-close-request', (event) => {
    const n = ++requests;
    report({ event: 'close-request', n, cancelable: event.cancelable });
    if (mode === 'ask') {
      event.preventDefault();
      answer(n);
    } else if (mode === 'hang' || mode === 'hang-bare') {
      while (true) {}
    }
  });
  window.addEventListener('varnex-menu-bar', (event) => {
    report({ event: 'menu-bar', detail: event.detail });
  });
}
report({ event: 'loaded', pid: 0 });
</script></body></html>`;

const server = http.createServer((req, res) => {
  const taken = frame.recordReport(req, res, (seen) => {
    if (seen.event === 'loaded') seen.pid = process.pid;
    seen.at = Date.now();
    return seen;
  });
  if (taken) return;
  if (req.method === 'POST' && req.url === '/answer') {
    frame.whenTaken(frame.goFile, (text) => {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end(text.trim());
    });
    return;
  }
  frame.sendPage(res, page);
});

frame.serve(server, `/?mode=${mode}`);
