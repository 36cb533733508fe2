#!/usr/bin/env node
// Test engine of the update bundles. It serves a page that reports every "varnex-update" event
// and runs update commands on request, writing one JSON line per report to $VARNEX_TEST_REPORT.
// The first line of a page is {"loaded": true, "state": <update_state>}; each line carries the shell's pid ("shell"), since a relaunched shell inherits the same file.
//
// Commands come from $VARNEX_TEST_COMMANDS, one JSON line each:
//   {"to": <shell pid>, "command": "update_check", "args": {"byHand": true}}
// Only lines addressed to this engine's shell are run, in order; the page reports
//   {"result": <index>, "command": ..., "ok": true|false, "value"|"error": ...}
'use strict';

const fs = require('fs');
const http = require('http');

const reportFile = process.env.VARNEX_TEST_REPORT;
const commandsFile = process.env.VARNEX_TEST_COMMANDS;
const shell = process.ppid;

function report(entry) {
  entry.shell = shell;
  entry.engine = process.pid;
  if (reportFile) fs.appendFileSync(reportFile, JSON.stringify(entry) + '\n');
}

process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));

function commandsForMe() {
  let text = '';
  try { text = fs.readFileSync(commandsFile, 'utf8'); } catch (_) { return []; }
  return text.split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l)).filter((c) => c.to === shell);
}

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>update test page</title></head>
<body><h1>update test page</h1>
<script>
// Reports travel on connections of their own and may arrive out of order: each carries its load
// and its place, and the test reads them in that order.
const load = Date.now();
let place = 0;
const post = (entry) => fetch('/report', { method: 'POST', body: JSON.stringify({ ...entry, load, place: place++ }) });
window.addEventListener('varnex-update', (event) => post({ event: event.detail }));
let next = 0;
async function poll() {
  const answer = await fetch('/command?n=' + next);
  if (answer.status === 200) {
    const call = await answer.json();
    const index = next++;
    try {
      const value = await window.varnex.invoke(call.command, call.args || {});
      await post({ result: index, command: call.command, ok: true, value: value === undefined ? null : value });
    } catch (error) {
      await post({ result: index, command: call.command, ok: false, error: String(error) });
    }
  }
  setTimeout(poll, 30);
}
window.varnex.invoke('update_state').then((state) => post({ loaded: true, state }), (error) => post({ loaded: true, error: String(error) })).then(poll);
</script></body></html>`;

const server = http.createServer((req, res) => {
  if (req.method === 'POST' && req.url === '/report') {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      report(JSON.parse(body));
      res.writeHead(204);
      res.end();
    });
    return;
  }
  const m = req.url.match(/^\/command\?n=(\d+)$/);
  if (m) {
    const call = commandsForMe()[Number(m[1])];
    if (!call) { res.writeHead(204); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(call));
    return;
  }
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
  res.end(page);
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`http://127.0.0.1:${server.address().port}/\n`);
});
