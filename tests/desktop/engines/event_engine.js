#!/usr/bin/env node
// A test engine whose page reports what reaches it: its load, every "varnex-drop" event and
// every focus change of the window, each as one JSON line in $VARNEX_TEST_REPORT. The page
// numbers its reports as it makes them ("seq"), since their requests may arrive out of order.
// The engine itself writes {"started": pid} as it starts, so a test can count engines, and
// $VARNEX_TEST_MARKER when its standard input ends. With VARNEX_TEST_ENGINE_MODE "dom-drops"
// the page also takes file drops itself: its left half is a file input, which reports
// {dom: "input", files: [names]} when a drop gives it files, and its right half a drop zone
// with its own handlers, which reports {dom: type, types: [...]} for dragenter and drop.
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode();
frame.record({ started: process.pid });
frame.exitAtEndOfInput();

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>event page</title>
<style>html,body{margin:0;height:100%;background:#36b;}</style></head>
<body><h1>event page</h1>
${mode !== 'dom-drops' ? '' : `
<input type="file" multiple id="files" style="position:absolute;left:0;top:0;width:50%;height:100%">
<div id="zone" style="position:absolute;right:0;top:0;width:50%;height:100%"></div>`}
<script>
let seq = 0;
function report(what) {
  what.seq = ++seq;
  fetch('/report', { method: 'POST', body: JSON.stringify(what) });
}
addEventListener('varnex-drop', (event) => report({ drop: event.detail }));
if (${JSON.stringify(mode === 'dom-drops')}) {
  document.getElementById('files').addEventListener('change', (event) =>
    report({ dom: 'input', files: Array.from(event.target.files, (file) => file.name) }));
  for (const type of ['dragenter', 'dragover', 'drop']) {
    document.getElementById('zone').addEventListener(type, (event) => {
      event.preventDefault();
      if (type !== 'dragover') report({ dom: type, types: Array.from(event.dataTransfer.types) });
    });
  }
}
addEventListener('focus', () => report({ focus: true }));
addEventListener('blur', () => report({ focus: false }));
document.addEventListener('DOMContentLoaded',
  () => report({ loaded: location.href, hasFocus: document.hasFocus() }));
</script></body></html>`;

const server = http.createServer((req, res) => {
  if (frame.recordReport(req, res, (seen) => Object.assign(seen, { engine: process.pid }))) return;
  frame.sendPage(res, page);
});

frame.serve(server, '/');
