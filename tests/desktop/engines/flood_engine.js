#!/usr/bin/env node
// A test engine whose page floods the shell with new-window requests made without a user's
// gesture, each for an address of its own: $VARNEX_TEST_FLOOD of them in a loop, then
// {"when": "flooded", "count": n} to $VARNEX_TEST_REPORT. At the end of its input it writes
// $VARNEX_TEST_MARKER and exits by itself.
'use strict';

const fs = require('fs');
const http = require('http');

const reportFile = process.env.VARNEX_TEST_REPORT;
const markerFile = process.env.VARNEX_TEST_MARKER;
const count = Number(process.env.VARNEX_TEST_FLOOD || '5000');

process.stdin.resume();
process.stdin.on('end', () => {
  if (markerFile) fs.writeFileSync(markerFile, `${process.pid}\n`);
  process.exit(0);
});

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>flood page</title></head>
<body><h1>flood page</h1>
<script>
addEventListener('load', () => {
  for (let i = 0; i < ${count}; ++i) window.open('https://example.test/flood/' + i + '?n=' + i);
  fetch('/report', { method: 'POST', body: JSON.stringify({ when: 'flooded', count: ${count} }) });
});
</script></body></html>`;

const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/report') {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      if (reportFile) fs.appendFileSync(reportFile, body + '\n');
      res.writeHead(204);
      res.end();
    });
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(page);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`http://127.0.0.1:${server.address().port}/\n`);
});
