#!/usr/bin/env node
// A test engine for what the page keeps between runs: it serves on $VARNEX_TEST_PORT (so the
// origin is the same each run), sets a cookie with a year's Max-Age on the first load of a run,
// and reports what each load brought: the Cookie header the page's request carried, and what the page read
// from document.cookie, localStorage and IndexedDB (each as one JSON line in $VARNEX_TEST_REPORT).
// At the end of its input it writes $VARNEX_TEST_MARKER and exits.
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const port = Number(process.env.VARNEX_TEST_PORT);

frame.exitAtEndOfInput();

const page = `<!doctype html><html><head><meta charset="utf-8"><title>storage</title></head>
<body><script>
(async () => {
  const db = await new Promise((resolve, reject) => {
    const open = indexedDB.open('kept', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('things');
    open.onsuccess = () => resolve(open.result);
    open.onerror = () => reject(open.error);
  });
  const readThing = () => new Promise((resolve) => {
    const get = db.transaction('things').objectStore('things').get('thing');
    get.onsuccess = () => resolve(get.result === undefined ? null : get.result);
    get.onerror = () => resolve(null);
  });
  const seen = { when: 'loaded', cookie: document.cookie,
                 local: localStorage.getItem('thing'), indexed: await readThing() };
  localStorage.setItem('thing', 'kept in localStorage');
  await new Promise((resolve) => {
    const tx = db.transaction('things', 'readwrite');
    tx.objectStore('things').put('kept in IndexedDB', 'thing');
    tx.oncomplete = resolve;
    tx.onerror = resolve;
  });
  fetch('/report', { method: 'POST', body: JSON.stringify(seen) });
})();
</script></body></html>`;

let pageCookie = null;  // the Cookie header of the last request for the page itself

const server = http.createServer((req, res) => {
  const taken = frame.takeReport(req, res,
      (body) => frame.record(Object.assign(JSON.parse(body), { serverSawCookie: pageCookie })),
      (answer) => answer.end('ok'));
  if (taken) return;
  pageCookie = req.headers.cookie || '';
  frame.sendPage(res, page, req.headers.cookie ? {}
      : { 'Set-Cookie': 'session=kept; Max-Age=31536000; Path=/' });
});
frame.serve(server, '/', port);
