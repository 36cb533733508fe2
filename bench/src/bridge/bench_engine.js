#!/usr/bin/env node
// The engine of bench/bridge. It serves one page to two windows at once: the real shell, which
// runs it as its engine, and a bare web view (bridge-bench bare), which loads the same address.
// The page finds out where it runs (window.varnex in the shell, the raw handlers in the bare
// window), asks this server for its next task, runs it and posts the outcome back. The bench
// script hands out the tasks, one window at a time, over the same server:
//
//   page:   GET /next?who=W          waits for W's next task
//           POST /result?who=W       the outcome of that task
//   bench:  POST /task?who=W         gives W a task; answers once W's page has taken it
//           GET /result?who=W        waits for W's outcome
//
// The address it listens on goes to $VARNEX_BENCH_PORT_FILE. It ends when its standard input does.
'use strict';

const fs = require('fs');
const http = require('http');

process.stdin.resume();
process.stdin.on('end', () => process.exit(0));

// The timings are the page's own: performance.now() is coarse in a page, so each task times a
// whole batch of calls, made one after another, each waiting for its answer.
const page = `<!doctype html><html><head><meta charset="utf-8"><title>bridge bench</title></head>
<body><h1>bridge bench</h1><script>
'use strict';
const who = window.varnex ? 'shell' : 'bare';
const handlers = window.webkit && window.webkit.messageHandlers;
const payloads = new Map();
const payload = (bytes) => {
  if (!payloads.has(bytes)) payloads.set(bytes, 'x'.repeat(bytes));
  return payloads.get(bytes);
};
const smallCall = JSON.stringify({ id: 1, command: 'update_state', args: {} });

// One call of the task's kind, answered.
function call(task) {
  if (who === 'shell') {
    if (!task.bytes) return window.varnex.invoke('update_state');
    return window.varnex.invoke('close_texts', { message: payload(task.bytes), close: 'c', wait: 'w' });
  }
  const text = task.bytes ? payload(task.bytes) : smallCall;
  return task.raw === 'in' ? handlers.rawIn.postMessage(text) : handlers.raw.postMessage(text);
}

function check(task, answer) {
  if (who === 'shell') {
    if (task.bytes ? answer !== null : answer.status === undefined)
      throw new Error('wrong answer ' + JSON.stringify(answer));
  } else if (task.raw !== 'in' && answer.length !== (task.bytes || smallCall.length)) {
    throw new Error('wrong echo of ' + answer.length + ' characters');
  }
}

async function trips(task) {
  const started = performance.now();
  for (let i = 0; i < task.n; ++i) check(task, await call(task));
  return { ms: performance.now() - started, n: task.n };
}

// task.rate calls a second for task.seconds, not waiting for answers: the shell calls
// update_state; the bare window posts one-way messages (task.raw 'oneway') or echoes. With
// task.bytes, each call carries a new string of that many bytes: the shell's close_texts as its
// message, the bare window's echo as its text.
function rate(task) {
  return new Promise((resolve) => {
    let sent = 0, answered = 0, failed = 0, lastError = null;
    const started = performance.now();
    const fresh = () => sent.toString(36).padStart(8, '0') + payload(task.bytes - 8);
    const failure = (error) => { ++failed; lastError = String(error); };
    const send = () => {
      if (who === 'shell' && task.bytes) {
        window.varnex.invoke('close_texts', { message: fresh(), close: 'c', wait: 'w' })
            .then(() => { ++answered; }, failure);
      } else if (who === 'shell') {
        window.varnex.invoke('update_state').then(() => { ++answered; }, failure);
      } else if (task.raw === 'oneway') {
        handlers.oneWay.postMessage(smallCall);
      } else {
        handlers.raw.postMessage(task.bytes ? fresh() : smallCall).then(() => { ++answered; }, failure);
      }
      ++sent;
    };
    const timer = setInterval(() => {
      const elapsed = performance.now() - started;
      const due = Math.min(task.seconds * 1000, elapsed) * task.rate / 1000;
      while (sent < due) send();
      if (elapsed >= task.seconds * 1000) {
        clearInterval(timer);
        setTimeout(() => resolve({ sent, answered, failed, lastError }), 200);
      }
    }, 1);
  });
}

(async () => {
  for (;;) {
    const task = await (await fetch('/next?who=' + who)).json();
    if (task.kind === 'done') return;
    let outcome;
    try {
      if (task.kind === 'warm') await trips({ ...task, kind: 'trips' });
      outcome = task.kind === 'rate' ? await rate(task) : await trips(task);
    } catch (error) {
      outcome = { error: String(error && error.stack || error) };
    }
    await fetch('/result?who=' + who, { method: 'POST', body: JSON.stringify(outcome) });
  }
})();
</script></body></html>`;

// Per window: what waits on either side.
const sides = new Map();
const side = (who) => {
  if (!sides.has(who)) sides.set(who, { tasks: [], pages: [], results: [], benches: [] });
  return sides.get(who);
};
const match = (s) => {
  while (s.tasks.length && s.pages.length) {
    const [task, taken] = s.tasks.shift();
    s.pages.shift().end(JSON.stringify(task));
    taken.end('{}');
  }
  while (s.results.length && s.benches.length) s.benches.shift().end(s.results.shift());
};

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  const who = url.searchParams.get('who');
  let body = '';
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    const s = who && side(who);
    if (url.pathname === '/page') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(page);
    } else if (url.pathname === '/next' && s) {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
      s.pages.push(res);
    } else if (url.pathname === '/task' && s && req.method === 'POST') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      s.tasks.push([JSON.parse(body), res]);
    } else if (url.pathname === '/result' && s && req.method === 'POST') {
      s.results.push(body);
      res.writeHead(204);
      res.end();
    } else if (url.pathname === '/result' && s) {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      s.benches.push(res);
    } else {
      res.writeHead(404);
      res.end();
    }
    if (s) match(s);
  });
});
server.keepAliveTimeout = 0;
server.requestTimeout = 0;
server.listen(0, '127.0.0.1', () => {
  const address = `http://127.0.0.1:${server.address().port}`;
  if (process.env.VARNEX_BENCH_PORT_FILE) fs.writeFileSync(process.env.VARNEX_BENCH_PORT_FILE, address);
  process.stdout.write(`${address}/page\n`);
});
