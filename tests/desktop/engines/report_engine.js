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

const mode = process.env.VARNEX_TEST_ENGINE_MODE || 'serve';
const reportFile = process.env.VARNEX_TEST_REPORT;
const markerFile = process.env.VARNEX_TEST_MARKER;

if (process.env.VARNEX_TEST_ENGINE_DEAF === '1') {
  for (const name of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(name, () => {});
} else {
  process.stdin.resume();
  process.stdin.on('end', () => {
    if (markerFile) fs.writeFileSync(markerFile, `${process.pid}\n`);
    process.exit(0);
  });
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

const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/report') {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      const seen = JSON.parse(body);
      seen.engine = {
        pid: process.pid,
        args: process.argv.slice(2),
        shellKey: process.env.VARNEX_SHELL_KEY || null,
        loginPath: process.env.VARNEX_LOGIN_PATH || null,
        log: process.env.VARNEX_LOG || null,
        webkit: Object.keys(process.env).filter((name) => name.startsWith('WEBKIT_')),
      };
      if (reportFile) fs.appendFileSync(reportFile, JSON.stringify(seen) + '\n');
      res.writeHead(204);
      res.end();
    });
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(page);
});

function serve() {
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`http://127.0.0.1:${server.address().port}/start?from=engine#part\n`);
  });
}

if (mode === 'late') {
  fs.appendFileSync(reportFile, JSON.stringify({ waiting: process.pid }) + '\n');
  const poll = setInterval(() => {
    if (fs.existsSync(process.env.VARNEX_TEST_GO)) {
      clearInterval(poll);
      serve();
    }
  }, 20);
} else {
  serve();
}
