#!/usr/bin/env node
// A test engine whose page floods the shell with new-window requests made without a user's
// gesture, each for an address of its own: $VARNEX_TEST_FLOOD of them in a loop, then
// {"when": "flooded", "count": n} to $VARNEX_TEST_REPORT. At the end of its input it writes
// $VARNEX_TEST_MARKER and exits by itself.
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const count = Number(process.env.VARNEX_TEST_FLOOD || '5000');

frame.exitAtEndOfInput();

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
  if (frame.recordReport(req, res)) return;
  frame.sendPage(res, page);
});

frame.serve(server, '/');
