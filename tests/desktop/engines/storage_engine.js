#!/usr/bin/env node
// A test engine for what the page keeps between runs: it serves on $VARNEX_TEST_PORT (so the
// origin is the same each run), sets a cookie with a year's Max-Age on the first load of a run,
// and reports what each load brought: the Cookie header the page's request carried, and what the page read
// from document.cookie, localStorage and IndexedDB (each as one JSON line in $VARNEX_TEST_REPORT).
// At the end of its input it writes $VARNEX_TEST_MARKER and exits.
'use strict';

const fs = require('fs');
const http = require('http');

const reportFile = process.env.VARNEX_TEST_REPORT;
const markerFile = process.env.VARNEX_TEST_MARKER;
const port = Number(process.env.VARNEX_TEST_PORT);

function report(seen) {
  fs.appendFileSync(reportFile, JSON.stringify(seen) + '\n');
}

process.stdin.resume();
process.stdin.on('end', () => {
  if (markerFile) fs.writeFileSync(markerFile, `${process.pid}\n`);
  process.exit(0);
});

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
  if (req.method === 'POST' && req.url === '/report') {
    let body = '';
    req.on('data', (chunk) => { body += chunk; });
    req.on('end', () => {
      report(Object.assign(JSON.parse(body), { serverSawCookie: pageCookie }));
      res.end('ok');
    });
    return;
  }
  pageCookie = req.headers.cookie || '';
  const headers = { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' };
  if (!req.headers.cookie) headers['Set-Cookie'] = 'session=kept; Max-Age=31536000; Path=/';
  res.writeHead(200, headers);
  res.end(page);
});
server.listen(port, '127.0.0.1', () => process.stdout.write(`http://127.0.0.1:${port}/\n`));
