#!/usr/bin/env node
// A test engine for the desktop tests. It serves one page on 127.0.0.1 and writes what that page
// saw (its address, viewport and title) as one JSON line per report to $VARNEX_TEST_REPORT.
// When its standard input ends it writes $VARNEX_TEST_MARKER and exits by itself, which is how
// a test tells a cooperative stop from a kill.
//
// VARNEX_TEST_ENGINE_MODE:
//   serve  (default) print the page address, with a query and a fragment the shell must keep
//   words  print a line of plain words instead of an address, then wait for the end of input
//   late   report {"waiting": pid}, then serve only once the file $VARNEX_TEST_GO exists
// VARNEX_TEST_ENGINE_DEAF=1: ignore the end of input and the quit signals, as an engine that
// only a kill ends.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode('serve');

if (process.env.VARNEX_TEST_ENGINE_DEAF === '1') {
  for (const name of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(name, () => {});
} else {
  frame.exitAtEndOfInput();
}

if (mode === 'words') {
  process.stdout.write('this is not an address\n');
  return;
}

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>report page</title>
<style>html,body{margin:0;height:100%;background:#2b6;}</style></head>
<body><h1>report page</h1>
<script>
function report(when) {
  const seen = { when, href: location.href, width: innerWidth, height: innerHeight,
                 title: document.title };
  fetch('/report', { method: 'POST', body: JSON.stringify(seen) });
}
document.addEventListener('DOMContentLoaded', () => report('DOMContentLoaded'));
</script></body></html>`;

// What the engine was started with, for the tests of what the shell hands its engine.
const started = () => ({
  pid: process.pid,
  args: process.argv.slice(2),
  shellKey: process.env.VARNEX_SHELL_KEY || null,
  loginPath: process.env.VARNEX_LOGIN_PATH || null,
  log: process.env.VARNEX_LOG || null,
  webkit: Object.keys(process.env).filter((name) => name.startsWith('WEBKIT_')),
});

const server = http.createServer((req, res) => {
  if (frame.recordReport(req, res, (seen) => Object.assign(seen, { engine: started() }))) return;
  frame.sendPage(res, page);
});

const serve = () => frame.serve(server, '/start?from=engine#part');

if (mode === 'late') {
  frame.record({ waiting: process.pid });
  const poll = setInterval(() => {
    if (fs.existsSync(frame.goFile)) {
      clearInterval(poll);
      serve();
    }
  }, 20);
} else {
  serve();
}
