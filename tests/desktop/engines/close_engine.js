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

const fs = require('fs');
const http = require('http');

const mode = process.env.VARNEX_TEST_ENGINE_MODE || 'plain';
const reportFile = process.env.VARNEX_TEST_REPORT;
const markerFile = process.env.VARNEX_TEST_MARKER;
const goFile = process.env.VARNEX_TEST_GO;

process.stdin.resume();
process.stdin.on('end', () => {
  const now = performance.timeOrigin + performance.now();
  if (markerFile) fs.writeFileSync(markerFile, `${process.pid} ${now.toFixed(3)}\n`);
  process.exit(0);
});

function report(seen) {
  seen.at = Date.now();
  if (reportFile) fs.appendFileSync(reportFile, JSON.stringify(seen) + '\n');
}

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

function waitForGo(res) {
  const poll = setInterval(() => {
    let text;
    try {
      text = fs.readFileSync(goFile, 'utf8').trim();
      fs.unlinkSync(goFile);
    } catch (error) {
      return;  // not written yet, or another waiting page request took it
    }
    clearInterval(poll);
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    res.end(text);
  }, 20);
}

const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/report') {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const seen = JSON.parse(body);
      if (seen.event === 'loaded') seen.pid = process.pid;
      report(seen);
      res.writeHead(204);
      res.end();
    });
    return;
  }
  if (req.method === 'POST' && req.url === '/answer') {
    waitForGo(res);
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(page);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`http://127.0.0.1:${server.address().port}/?mode=${mode}\n`);
});
