// @NAME@'s engine: serves the page in page/ on 127.0.0.1, prints its address, and exits when its
// standard input ends. Standard output carries the address and nothing else; diagnostics go to
// standard error, which a packaged run keeps in the app's log.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const PAGE = path.join(__dirname, 'page');
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml' };

function note(text) { process.stderr.write(`[engine] ${text}\n`); }

// The page's web storage belongs to its origin, and the origin includes the port: the engine
// serves on the port of its last run when that port is free.
function portFile() {
  const state = process.env.XDG_STATE_HOME;
  const base = state && path.isAbsolute(state) ? state : path.join(os.homedir(), '.local', 'state');
  return path.join(base, '@ID@', 'engine-port');
}

function lastPort() {
  try {
    const text = fs.readFileSync(portFile(), 'utf8').trim();
    const port = /^[0-9]{1,5}$/.test(text) ? Number(text) : 0;
    return port >= 1024 && port <= 65535 ? port : 0;
  } catch (e) {
    return 0;
  }
}

function remember(port) {
  const file = portFile();
  try {
    fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    fs.writeFileSync(`${file}.tmp`, `${port}\n`, { mode: 0o600 });
    fs.renameSync(`${file}.tmp`, file);
  } catch (e) {
    note(`could not remember the port: ${e.message}`);
  }
}

const server = http.createServer((request, response) => {
  if (request.method === 'POST' && request.url === '/api/shown') {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => { if (body.length < 1024) body += chunk; });
    request.on('end', () => {
      note(`the page shows ${body.replace(/[^\x20-\x7e]/g, '?')}`);
      response.writeHead(204).end();
    });
    return;
  }
  // The shell adds a query to the page's address: only the path names a file.
  let name;
  try {
    name = decodeURIComponent(request.url.split('?')[0]);
  } catch (e) {
    return response.writeHead(400).end();
  }
  const file = path.join(PAGE, path.normalize(name === '/' ? '/index.html' : name));
  if (!file.startsWith(PAGE + path.sep)) return response.writeHead(404).end();
  fs.readFile(file, (error, data) => {
    if (error) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                              'Cache-Control': 'no-store' });
    response.end(data);
  });
});

function listen(port) {
  server.once('error', (error) => {
    if (port !== 0 && error.code === 'EADDRINUSE') return listen(0);
    note(`cannot serve: ${error.message}`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => {
    const serving = server.address().port;
    process.stdout.write(`http://127.0.0.1:${serving}/\n`);
    if (serving !== port) remember(serving);
  });
}

// The shell closes the engine's input when it quits: that is the engine's signal to end.
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
listen(lastPort());
