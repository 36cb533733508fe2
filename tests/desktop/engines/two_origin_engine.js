#!/usr/bin/env node
// A test engine with two origins on 127.0.0.1: the page origin it reports to the shell, and a
// second port that serves a cross-origin iframe and a navigation target. Pages report what they
// saw by POST /report (to their own origin); each report is one JSON line in $VARNEX_TEST_REPORT.
// GET /go answers "yes" once the file $VARNEX_TEST_GO exists, GET /go-again once
// $VARNEX_TEST_GO-again does: how the test tells a page to go on.
// When its standard input ends it writes $VARNEX_TEST_MARKER and exits.
//
// VARNEX_TEST_ENGINE_MODE:
//   bridge  (default) the page bridge from the top page, frames, a reload and a navigation
//   size    a page that reports its viewport on load and after every resize
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode('bridge');
const goFile = frame.goFile;

frame.exitAtEndOfInput();

const pageScript = (otherOrigin) => `
const other = ${JSON.stringify(otherOrigin)};
const report = (seen) => fetch('/report', { method: 'POST', body: JSON.stringify(seen) });
const settle = (promise) => promise.then((value) => ({ ok: true, value }),
                                         (error) => ({ ok: false, error: String(error) }));
// A refused navigation stops the document's loads in flight: a poll it cuts is asked again.
const waitGo = async (path = '/go') => {
  for (;;) {
    try {
      if ((await (await fetch(path, { cache: 'no-store' })).text()) === 'yes') return;
    } catch (error) {}
    await new Promise((resolve) => setTimeout(resolve, 30));
  }
};
// Every call and answer crosses this document as an event: count what the page did not cause.
const seen = { invokes: [], replies: [] };
document.addEventListener('varnex-bridge-invoke', (e) => seen.invokes.push(e.detail));
document.addEventListener('varnex-bridge-reply', (e) => seen.replies.push(JSON.parse(e.detail).id));
const texts = (tag) => ({ message: 'close ' + tag, close: 'Close', wait: 'Wait' });
// The call after the origin line the page API writes before it.
const callOf = (text) => JSON.parse(text.slice(text.indexOf('\\n') + 1));
const ownIds = () => seen.invokes.map((text) => callOf(text).id);
const foreign = () => ({
  invokes: seen.invokes.filter((text) => callOf(text).id >= 1e6),
  replies: seen.replies.filter((id) => !ownIds().includes(id)),
  repliesCount: seen.replies.length, invokesCount: seen.invokes.length,
});

const frameResults = new Map();
addEventListener('message', (e) => {
  if (e.data && e.data.frame) frameResults.set(e.data.frame, e.data);
});
const frameDone = (name) => new Promise((resolve) => {
  const poll = () => frameResults.has(name) ? resolve(frameResults.get(name)) : setTimeout(poll, 20);
  poll();
});

async function firstLoad() {
  const v = window.varnex;
  const calls = {};
  const table = [
    ['update_state', undefined], ['close_texts', texts('top')],
    ['close_texts', { message: 1, close: 'Close', wait: 'Wait' }],
    ['clipboard.read_text', {}], ['window.toggle_maximize', {}],
    ['clipboard.write_text', { text: 'x' }], ['clipboard.write_text', 42],
    ['clipboard.write_text', undefined], ['no_such_command', {}],
    ['clipboard.read_text', 42], ['window.toggle_maximize', 'x'],
    ['window.toggle_maximize', { wrong: { deep: [1, 2] } }],
    ['app.info', undefined],
  ];
  for (const [command, args] of table)
    calls[command + ' ' + JSON.stringify(args === undefined ? null : args)] =
        await settle(v.invoke(command, args));
  calls['unserialisable'] = await settle(v.invoke('update_state', { n: 1n }));

  // Many calls in flight at once, of three kinds: each answer must match its own call.
  const kinds = ['update_state', 'close_texts', 'clipboard.write_text'];
  const many = await Promise.all(Array.from({ length: 60 }, (_, i) =>
      settle(v.invoke(kinds[i % 3], kinds[i % 3] === 'close_texts' ? texts(i) : {}))
          .then((outcome) => ({ kind: kinds[i % 3], outcome }))));

  // The frames replay the exact text of a call this page sent.
  const replay = seen.invokes[0];
  const cross = document.createElement('iframe');
  cross.src = other + '/frame';
  const sandboxed = document.createElement('iframe');
  sandboxed.setAttribute('sandbox', 'allow-scripts');
  sandboxed.srcdoc = '<!doctype html><script>' + frameScript + '<' + '/script>';
  const loaded = (frame) => new Promise((resolve) => frame.addEventListener('load', resolve));
  const crossLoaded = loaded(cross), sandboxLoaded = loaded(sandboxed);
  document.body.append(cross, sandboxed);
  await Promise.all([crossLoaded, sandboxLoaded]);
  cross.contentWindow.postMessage({ replay, name: 'cross-origin' }, '*');
  sandboxed.contentWindow.postMessage({ replay, name: 'sandboxed' }, '*');
  const frames = [await frameDone('cross-origin'), await frameDone('sandboxed')];
  // A fence: a call sent after every frame attempt; anything they got through would come first.
  const fence = await settle(v.invoke('update_state'));
  await report({ when: 'first', href: location.href, api: typeof window.varnex, calls, many,
                 frames, fence, foreign: foreign(), replay });

  // Every call settles, and a caller without the grant hears so whatever its arguments. After the
  // first report: its count of what crossed this document would parse the large texts again.
  const within = (promise) => Promise.race([settle(promise), new Promise((resolve) =>
      setTimeout(() => resolve({ ok: false, error: 'never settled' }), 5000))]);
  const cyclic = {};
  cyclic.self = cyclic;
  const throwing = { toJSON() { throw new Error('no JSON here'); } };
  const settles = {
    'a megabyte name': () => v.invoke('x'.repeat(1 << 20), {}),
    'a name that is no string': () => v.invoke(42, {}),
    'a name of 257 characters': () => v.invoke('y'.repeat(257)),
    'unserialisable, never granted': () => v.invoke('clipboard.write_text', { n: 1n }),
    'cyclic, never granted': () => v.invoke('clipboard.write_text', cyclic),
    'a throwing toJSON, never granted': () => v.invoke('clipboard.write_text', throwing),
    'unserialisable, unknown': () => v.invoke('no_such_command', { n: 1n }),
    'cyclic, granted': () => v.invoke('close_texts', cyclic),
    'no JSON form, granted': () => v.invoke('window.toggle_maximize', () => 1),
    'too large, never granted': () => v.invoke('clipboard.write_text', { text: 'z'.repeat(17 << 20) }),
    'too large, granted': () => v.invoke('close_texts', { message: 'z'.repeat(17 << 20), close: '', wait: '' }),
    'not an object, shell': () => v.invoke('close_answer', 'true'),
    'not an object, platform': () => v.invoke('window.toggle_maximize', 'x'),
    'missing key': () => v.invoke('close_answer', {}),
    'wrong type, shell': () => v.invoke('close_answer', { close: 'true' }),
    'wrong type, platform': () => v.invoke('dialog.open', { multiple: 'yes' }),
  };
  const settled = {};
  for (const [name, call] of Object.entries(settles)) settled[name] = await within(call());
  // Large calls in flight at once, beyond their shared budget: still the grant first.
  const big = 'b'.repeat(12 << 20), bigTexts = { message: big, close: '', wait: '' };
  const together = await Promise.all([
    v.invoke('close_texts', bigTexts), v.invoke('close_texts', bigTexts),
    v.invoke('clipboard.write_text', { text: big }), v.invoke('close_texts', bigTexts),
  ].map(within));
  ['large, first', 'large, second', 'large beyond the budget, never granted',
   'large beyond the budget'].forEach((name, i) => { settled[name] = together[i]; });
  await report({ when: 'settled', settled });

  // A reload with calls still in flight, one of them a dialog that waits for the user.
  sessionStorage.setItem('phase', 'reloaded');
  for (let i = 0; i < 40; ++i) v.invoke(i % 2 ? 'update_state' : 'close_texts', texts('old'));
  v.invoke('dialog.open', { title: 'Stale' });
  for (let i = 0; i < 40; ++i) v.invoke('update_state');
  location.reload();
}

async function afterReload() {
  const v = window.varnex;
  const first = await settle(v.invoke('update_state'));
  await report({ when: 'reloaded', first });
  await waitGo();  // the test has closed the old page's dialog by now
  const fence = await settle(v.invoke('close_texts', texts('new')));
  await report({ when: 'after-dialog', fence, foreign: foreign() });
  sessionStorage.removeItem('phase');
  // A script's navigation to another origin: refused, so this page stays and keeps its API.
  location.href = other + '/nav';
  await waitGo('/go-again');  // the test has seen the refusal
  await report({ when: 'stayed', href: location.href, state: await settle(v.invoke('update_state')) });
}

async function navigated() {
  const api = typeof window.varnex;
  const state = api === 'object' ? await settle(window.varnex.invoke('update_state')) : null;
  const clipboard = api === 'object' ? await settle(window.varnex.invoke('clipboard.read_text', {}))
                                     : null;
  await report({ when: 'navigated', href: location.href, api, state, clipboard });
}
`;

// Runs in both iframes (cross-origin, and sandboxed with an opaque origin).
const frameScript = `
addEventListener('message', (e) => {
  const { replay, name } = e.data;
  const result = { frame: name, origin: location.origin, api: typeof window.varnex };
  const attempt = (what, fn) => {
    try { fn(); result[what] = 'reached'; } catch (error) { result[what] = 'threw ' + error.name; }
  };
  let replies = 0;
  document.addEventListener('varnex-bridge-reply', () => ++replies);
  attempt('parentApi', () => { if (!parent.varnex.invoke) throw new Error('none'); });
  attempt('parentDocument', () => parent.document.dispatchEvent(
      new CustomEvent('varnex-bridge-invoke', { detail: replay })));
  const forged = JSON.stringify({ id: 1000001, command: 'close_texts',
                                  args: { message: 'forged by ' + name, close: 'c', wait: 'w' } });
  attempt('parentForged', () => parent.document.dispatchEvent(
      new CustomEvent('varnex-bridge-invoke', { detail: forged })));
  // The same bytes on its own document: no relay listens here.
  document.dispatchEvent(new CustomEvent('varnex-bridge-invoke', { detail: replay }));
  document.dispatchEvent(new CustomEvent('varnex-bridge-invoke', { detail: forged }));
  const handlers = window.webkit && window.webkit.messageHandlers;
  result.handler = handlers && handlers.varnexBridge ? 'present' : 'absent';
  if (result.handler === 'present') handlers.varnexBridge.postMessage({ call: replay, origin: '' });
  // An answer, if one came, would come before the parent's fence call returns; report now and
  // the parent's own count shows whether anything crossed.
  setTimeout(() => { result.replies = replies; parent.postMessage(result, '*'); }, 0);
});
`;

const topPage = (otherOrigin) => `<!doctype html>
<html><head><meta charset="utf-8"><title>bridge page</title>
<script>${pageScript(otherOrigin)}
const frameScript = ${JSON.stringify(frameScript)};
addEventListener('DOMContentLoaded', () => {
  const run = sessionStorage.getItem('phase') === 'reloaded' ? afterReload : firstLoad;
  run().catch((error) => report({ when: 'error', error: String(error && error.stack || error) }));
});
</script></head><body><h1>bridge page</h1></body></html>`;

const framePage = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>${frameScript}</script></body></html>`;

const navPage = (otherOrigin) => `<!doctype html>
<html><head><meta charset="utf-8"><title>other origin</title>
<script>${pageScript(otherOrigin)}
addEventListener('DOMContentLoaded', () =>
  navigated().catch((error) => report({ when: 'error', error: String(error) })));
</script></head><body><h1>other origin</h1></body></html>`;

const sizePage = `<!doctype html>
<html><head><meta charset="utf-8"><title>size page</title>
<style>html,body{margin:0;height:100%;background:#26b;}</style>
<script>
const report = (when) => fetch('/report', { method: 'POST',
    body: JSON.stringify({ when, width: innerWidth, height: innerHeight }) });
addEventListener('DOMContentLoaded', () => report('load'));
addEventListener('resize', () => report('resize'));
</script></head><body></body></html>`;

// Which origin took a report: the port it came in on.
const byOrigin = (seen, req) =>
  Object.assign(seen, { engine: { pid: process.pid, port: req.socket.localPort } });

function handler(pageFor) {
  return (req, res) => {
    if (frame.recordReport(req, res, byOrigin)) return;
    if (req.url === '/go' || req.url === '/go-again') {
      const file = req.url === '/go' ? goFile : goFile && goFile + '-again';
      res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
      res.end(file && fs.existsSync(file) ? 'yes' : 'no');
      return;
    }
    const page = pageFor(req.url);
    if (page === null) frame.notFound(res);
    else frame.sendPage(res, page);
  };
}

const first = http.createServer();
const second = http.createServer();
first.on('request', handler((url) =>
    mode === 'size' ? sizePage : url.startsWith('/start') ? topPage(frame.origin(second)) : null));
second.on('request', handler((url) =>
    url === '/frame' ? framePage : url === '/nav' ? navPage(frame.origin(first)) : null));
frame.listen(second, () => frame.serve(first, '/start'));
