#!/usr/bin/env node
// A test engine whose pages attack the page bridge. It serves its page on 127.0.0.1. Pages report by POST /report;
// each report is one JSON line in $VARNEX_TEST_REPORT. When its standard input ends it writes
// $VARNEX_TEST_MARKER and exits.
//
// VARNEX_TEST_ENGINE_MODE:
//   globals  after load, replace the globals and prototypes the page API could lean on, one set
//            at a time and then all at once, and call through each
//   deep     forge call texts straight to the relay: nested far too deep, too large, not well
//            formed, at the limits; and an ungranted command with arguments far too deep
//   flood    call without pause (awaited chains, bursts without waiting, forged texts), report
//            the counts now and then, and allow a close at once when asked
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode('globals');

frame.exitAtEndOfInput();

// Taken first, so the vandalism below cannot touch the fixture itself.
const prelude = `
'use strict';
const realFetch = window.fetch.bind(window), realStringify = JSON.stringify;
const realParse = JSON.parse, RealPromise = Promise, RealString = String;
const report = (seen) => realFetch('/report', { method: 'POST', body: realStringify(seen) });
const fail = (error) => report({ when: 'error', error: RealString(error && error.stack || error) });
addEventListener('error', (event) => fail(event.message + ' at line ' + event.lineno));
// The outcome of a call, or 'never settled' after a while: a call must settle either way.
const settle = (promise) => new RealPromise((resolve) => {
  const timer = setTimeout(() => resolve({ settled: false }), 2000);
  (async () => {
    let outcome;
    try {
      outcome = { settled: true, ok: true, value: await promise };
    } catch (error) {
      outcome = { settled: true, ok: false, type: typeof error,
                  error: typeof error === 'string' ? error : RealString(error) };
    }
    clearTimeout(timer);
    resolve(outcome);
  })();
});
`;

// ---- globals -------------------------------------------------------------------------------------

const globalsScript = `
const define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
// Each puts a property in place and gives back what undoes it.
const value = (target, key, v) => {
  const before = describe(target, key);
  define(target, key, { configurable: true, writable: true, value: v });
  return () => { if (before) define(target, key, before); else delete target[key]; };
};
const accessor = (target, key, get, set) => {
  const before = describe(target, key);
  define(target, key, { configurable: true, get, set });
  return () => { if (before) define(target, key, before); else delete target[key]; };
};
const thrower = (what) => function () { throw new Error('the page broke ' + what); };
const OriginalCustomEvent = CustomEvent;

const vandals = {
  // Listeners the page adds after load may not stop the bridge's own events.
  'stopping listeners': () => {
    const stop = (event) => event.stopImmediatePropagation();
    const types = ['varnex-bridge-invoke', 'varnex-bridge-reply'];
    for (const type of types) {
      window.addEventListener(type, stop, true);
      document.addEventListener(type, stop, true);
    }
    return [() => types.forEach((type) => {
      window.removeEventListener(type, stop, true);
      document.removeEventListener(type, stop, true);
    })];
  },
  'CustomEvent': () => [value(window, 'CustomEvent', thrower('CustomEvent')),
                        accessor(OriginalCustomEvent.prototype, 'detail', () => '{"id":0}')],
  'Object.prototype.toJSON': () => [value(Object.prototype, 'toJSON',
                                          function () { return { id: null, forged: true }; })],
  'Object.prototype accessors': () => ['bubbles', 'cancelable', 'composed', 'detail', 'id', 'ok',
      'value', 'error', 'resolve', 'reject', 'command', 'args'].map((key) =>
      accessor(Object.prototype, key, thrower('get ' + key), thrower('set ' + key))),
  'Map': () => [value(Map.prototype, 'get', () => undefined),
                value(Map.prototype, 'set', thrower('Map set')),
                value(Map.prototype, 'delete', () => false),
                value(Map.prototype, 'has', () => false)],
  'Promise': () => [value(RealPromise.prototype, 'then', thrower('then')),
                    value(RealPromise.prototype, 'catch', thrower('catch')),
                    value(window, 'Promise', thrower('Promise'))],
  'JSON': () => [value(JSON, 'stringify', thrower('stringify')),
                 value(JSON, 'parse', () => ({ id: 1, ok: false, error: {} }))],
  'events': () => [value(EventTarget.prototype, 'dispatchEvent', () => true),
                   value(EventTarget.prototype, 'addEventListener', () => {}),
                   value(document, 'dispatchEvent', () => true),
                   value(window, 'dispatchEvent', () => true)],
  'String': () => [value(window, 'String', () => '{"id":0}'),
                   value(RealString.prototype, 'toString', () => 'no_such_command')],
  'Function.prototype': () => [value(Function.prototype, 'call', thrower('call')),
                               value(Function.prototype, 'apply', thrower('apply')),
                               value(Function.prototype, 'bind', thrower('bind')),
                               value(Reflect, 'apply', thrower('Reflect.apply'))],
};

const texts = { message: 'hostile', close: 'Close', wait: 'Wait' };
const cyclic = {};
cyclic.self = cyclic;
// [name, command, args]; the names are what the test checks.
const calls = [
  ['update_state', 'update_state', undefined],
  ['close_texts', 'close_texts', texts],
  ['close_texts wrong type', 'close_texts', { message: 1, close: 'Close', wait: 'Wait' }],
  ['unknown', 'no_such_command', {}],
  ['never granted', 'clipboard.write_text', { text: 'x' }],
  ['bigint', 'update_state', { n: 1n }],
  ['cyclic', 'update_state', cyclic],
  ['toJSON undefined', 'update_state', { toJSON() { return undefined; } }],
  ['command throws', { toString() { throw new Error('no name'); } }, {}],
];

// All calls of a round go out at once and share one deadline.
async function round(v) {
  const pending = calls.map(([name, command, args]) => {
    try {
      const promise = v.invoke(command, args);
      return [name, settle(promise), promise instanceof RealPromise];
    } catch (error) {
      return [name, null, RealString(error)];
    }
  });
  const outcomes = {};
  for (const [name, settled, promise] of pending) {
    outcomes[name] = settled ? { ...(await settled), promise } : { settled: true, threw: promise };
  }
  return outcomes;
}

addEventListener('DOMContentLoaded', async () => {
  try {
    const v = window.varnex;
    const results = { none: await round(v) };
    for (const [name, vandal] of Object.entries(vandals)) {
      const undo = vandal();
      try { results[name] = await round(v); } finally { undo.reverse().forEach((u) => u()); }
    }
    const undo = Object.values(vandals).flatMap((vandal) => vandal());
    try { results['all at once'] = await round(v); } finally { undo.reverse().forEach((u) => u()); }
    await report({ when: 'globals', results, frozen: Object.isFrozen(v) && window.varnex === v });
  } catch (error) {
    fail(error);
  }
});
`;

// ---- deep ----------------------------------------------------------------------------------------

// The shell's limits: nesting of the arguments and bytes of one call's text.
const DEPTH = 128;
const BYTES = 16 * 1024 * 1024;

const deepScript = () => `
const DEPTH = ${DEPTH}, BYTES = ${BYTES};
const arrays = (n) => '['.repeat(n) + ']'.repeat(n);
const objects = (n) => '{"a":'.repeat(n) + '1' + '}'.repeat(n);
const envelope = (id, command, args) =>
    '{"id":' + id + ',"command":' + realStringify(command) + ',"args":' + args + '}';
const padded = (bytes) => '{"payload":"' + 'x'.repeat(bytes - 14) + '"}';

// Every answer crosses the document as an event; forged calls are matched by their id.
const answers = new Map();
document.addEventListener('varnex-bridge-reply', (event) => {
  const reply = realParse(event.detail);
  if (answers.has(reply.id)) answers.get(reply.id)(reply);
});
let nextId = 1e6;
const forge = (text, id) => new RealPromise((resolve) => {
  const timer = setTimeout(() => resolve({ answered: false }), 8000);
  answers.set(id, (reply) => { clearTimeout(timer); resolve(reply); });
  document.dispatchEvent(new CustomEvent('varnex-bridge-invoke', { detail: text }));
});
const forgeCall = (command, args) => { const id = nextId++; return forge(envelope(id, command, args), id); };

// [name, command, argument text]
const table = [
  ['deep arrays', 'update_state', arrays(100000)],
  ['deep objects', 'close_texts', objects(100000)],
  ['deep, never granted', 'clipboard.write_text', arrays(100000)],
  ['deep, unknown command', 'no_such_command', arrays(100000)],
  ['deep, unterminated', 'update_state', '['.repeat(200000)],
  ['deep, platform command', 'window.toggle_maximize', objects(100000)],
  ['at the depth limit', 'update_state', arrays(DEPTH)],
  ['past the depth limit', 'update_state', arrays(DEPTH + 1)],
  ['brackets in strings', 'close_texts', realStringify({ message: '['.repeat(100000) + '{',
                                                          close: '{{{{"', wait: ']]]\\\\' })],
  ['10 MB payload', 'update_state', padded(10 * 1000 * 1000)],
  ['at the size limit', 'update_state', padded(BYTES - envelope(nextId, 'update_state', '').length)],
  ['past the size limit', 'update_state', padded(BYTES + 1)],
  ['past the size limit, never granted', 'clipboard.write_text', padded(BYTES + 1)],
  ['a megabyte name', 'x'.repeat(1 << 20), '{}'],
  ['not well formed', 'update_state', '{"a":'],
  ['trailing text', 'update_state', '{} {}'],
];

async function topPage() {
  const v = window.varnex;
  const forged = {};
  for (const [name, command, args] of table) forged[name] = await forgeCall(command, args);
  const longId = 1234567890123456;  // still exact as a Number
  forged['an id of 16 digits'] =
      await forge('{"id":' + longId + ',"command":"update_state","args":{}}', longId);
  // Texts that are not calls at all: nothing to answer, and the fence below must still pass.
  for (const text of ['[' + arrays(100000) + ']', '{"id":' + nextId + '}', '',
                      '{"args":' + arrays(100000) + ',"id":1,"command":"update_state"}'])
    document.dispatchEvent(new CustomEvent('varnex-bridge-invoke', { detail: text }));
  let nested = {};
  for (let i = 0; i < 100000; ++i) nested = { a: nested };
  const api = { 'deep object': await settle(v.invoke('update_state', nested)),
                'fence': await settle(v.invoke('update_state')) };
  // An ungranted command is refused before its arguments are read, however deep they are.
  api['ungranted deep object'] = await settle(v.invoke('clipboard.write_text', nested));
  await report({ when: 'top', forged, api });
}

addEventListener('DOMContentLoaded', () => topPage().catch(fail));
`;

// ---- flood ---------------------------------------------------------------------------------------

const floodScript = `
const v = window.varnex;
const counts = { answered: 0, busy: 0, other: 0, forged: 0, errors: [] };
const count = (promise) => promise.then(() => { ++counts.answered; }, (error) => {
  if (typeof error === 'string' && error.includes('in flight')) ++counts.busy;
  else { ++counts.other; if (counts.errors.length < 5) counts.errors.push(RealString(error)); }
});
// Chains that wait for each answer (two of them with large arguments, parsed away from the
// shell's main thread), bursts that do not wait, and texts forged past the API.
const chain = async (args) => { for (;;) await count(v.invoke('update_state', args)); };
const large = { items: Array.from({ length: 20000 }, (_, i) => ({ i, tags: ['a', 'b'] })) };
let forgedId = 1e7;
const burst = () => {
  for (let i = 0; i < 300; ++i) count(v.invoke(i % 2 ? 'update_state' : 'close_texts',
                                               { message: 'm', close: 'c', wait: 'w' }));
  for (let i = 0; i < 300; ++i) {
    ++counts.forged;
    document.dispatchEvent(new CustomEvent('varnex-bridge-invoke', {
      detail: '{"id":' + forgedId++ + ',"command":"update_state","args":{}}' }));
  }
};
addEventListener('varnex-close-request', (event) => {
  event.preventDefault();
  v.invoke('close_answer', { close: true });
});
addEventListener('DOMContentLoaded', () => {
  for (let i = 0; i < 16; ++i) chain().catch(fail);
  for (let i = 0; i < 2; ++i) chain(large).catch(fail);
  setInterval(burst, 0);
  setInterval(() => report({ when: 'flood', ...counts }), 250);
});
`;

const pageOf = (title, script) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${title}</title>
<script>${prelude}${script}</script></head><body><h1>${title}</h1></body></html>`;

const scripts = { globals: () => globalsScript, deep: () => deepScript(),
                  flood: () => floodScript };
const byOrigin = (seen, req) =>
  Object.assign(seen, { engine: { pid: process.pid, port: req.socket.localPort } });
const server = http.createServer((req, res) => {
  if (frame.recordReport(req, res, byOrigin)) return;
  if (req.url.startsWith('/start')) frame.sendPage(res, pageOf(mode + ' page', scripts[mode]()));
  else frame.notFound(res);
});
frame.serve(server, '/start');
