#!/usr/bin/env node
// Varnex demo engine: serves a small page on 127.0.0.1, asks the shell for its storage key once,
// reports the page address on standard output, and shuts down as soon as its standard input ends.
// It serves on the port it used last time when that port is free: the page's web storage
// (localStorage, IndexedDB, cookies) belongs to its origin, and the origin includes the port.
//
// The contract with the shell, in short:
//   stdout  "key?"            -> one JSON line on stdin: {"key":"..."} or {"error":"..."}
//   stdout  "http://127.0.0.1:PORT/"   the page address; the shell opens it
//   stdin   end of input      -> exit now
// Standard output carries nothing else. Diagnostics go to standard error, which the shell
// points at its log file in a packaged run. The key itself is never written anywhere.
'use strict';

const http = require('http');
const fs = require('fs');
const os = require('os');
const path = require('path');
const crypto = require('crypto');

const pageDir = path.join(__dirname, 'page');
const started = new Date();
const state = {
  keyAsked: process.env.VARNEX_SHELL_KEY === '1',
  key: null,          // held in memory only
  keyError: null,
};

function note(text) {
  process.stderr.write(`[engine] ${text}\n`);
}

// ---- standard input: replies to our requests, and the end of input -------------------------
let pending = '';
const waiting = [];  // resolvers for reply lines, in request order
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  pending += chunk;
  let at;
  while ((at = pending.indexOf('\n')) >= 0) {
    const line = pending.slice(0, at);
    pending = pending.slice(at + 1);
    const resolve = waiting.shift();
    if (resolve) resolve(line);
  }
});
process.stdin.on('end', shutDown);
process.stdin.on('error', shutDown);

function ask(line) {
  return new Promise((resolve) => {
    waiting.push(resolve);
    process.stdout.write(line + '\n');
  });
}

// ---- the page ---------------------------------------------------------------------------------
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

function fingerprint(key) {
  // A short, one-way tag so the page can tell runs apart without ever seeing the key.
  return crypto.createHash('sha256').update('varnex-demo-fingerprint\0' + key).digest('hex').slice(0, 8);
}

function status() {
  return {
    engine: 'varnex-engine-demo',
    pid: process.pid,
    node: process.version,
    platform: `${process.platform}-${process.arch}`,
    startedAt: started.toISOString(),
    uptimeSeconds: Math.round(process.uptime()),
    args: process.argv.slice(2),
    shell: {
      shellKey: process.env.VARNEX_SHELL_KEY || null,
      loginPath: process.env.VARNEX_LOGIN_PATH || null,
      log: process.env.VARNEX_LOG || null,
    },
    key: {
      asked: state.keyAsked,
      received: state.key !== null,
      length: state.key === null ? null : state.key.length,
      fingerprint: state.key === null ? null : fingerprint(state.key),
      error: state.keyError,
    },
  };
}

function send(res, code, type, body) {
  res.writeHead(code, {
    'Content-Type': type,
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
    'X-Content-Type-Options': 'nosniff',
  });
  res.end(body);
}

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    send(res, 405, 'text/plain; charset=utf-8', 'method not allowed\n');
    return;
  }
  if (url.pathname === '/api/status') {
    send(res, 200, 'application/json; charset=utf-8', JSON.stringify(status()));
    return;
  }
  const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
  // Only plain file names from the page folder: no folders, no dot files, no escapes.
  if (!/^[A-Za-z0-9_-]+\.[a-z]+$/.test(name)) {
    send(res, 404, 'text/plain; charset=utf-8', 'not found\n');
    return;
  }
  fs.readFile(path.join(pageDir, name), (err, data) => {
    if (err) {
      send(res, 404, 'text/plain; charset=utf-8', 'not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': types[path.extname(name)] || 'application/octet-stream',
      'Content-Length': data.length,
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
    });
    res.end(req.method === 'HEAD' ? undefined : data);
  });
});

let stopping = false;
function shutDown() {
  if (stopping) return;
  stopping = true;
  note('end of input: shutting down');
  server.close();
  if (server.closeAllConnections) server.closeAllConnections();  // Node 18.2+
  process.exit(0);
}

async function main() {
  if (state.keyAsked) {
    const line = await ask('key?');
    try {
      const reply = JSON.parse(line);
      if (typeof reply.key === 'string') state.key = reply.key;
      else state.keyError = String(reply.error || 'no key in the reply');
    } catch (e) {
      state.keyError = 'the reply was not JSON';
    }
    note(state.key !== null ? `storage key received (${state.key.length} characters)`
                            : `no storage key: ${state.keyError}`);
  }
  if (stopping) return;
  listen(lastPort());
}

// ---- the port: the one used last time, or a free one that is then remembered ----------------
function portFile() {
  const stateHome = process.env.XDG_STATE_HOME;
  const base = stateHome && path.isAbsolute(stateHome) ? stateHome
                                                       : path.join(os.homedir(), '.local', 'state');
  return path.join(base, 'varnex-demo-engine', 'port');
}

function lastPort() {
  let fd = -1;
  try {
    // Without blocking and only a small regular file: a FIFO or a device in its place is ignored.
    const { O_RDONLY, O_NONBLOCK, O_NOFOLLOW } = fs.constants;
    fd = fs.openSync(portFile(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    const info = fs.fstatSync(fd);
    if (!info.isFile() || info.size > 16) return 0;
    const text = fs.readFileSync(fd, 'utf8').trim();
    const port = /^[0-9]{1,5}$/.test(text) ? Number(text) : 0;
    return port >= 1024 && port <= 65535 ? port : 0;
  } catch (e) {
    return 0;  // first run, or a file we cannot read: any free port will do
  } finally {
    if (fd >= 0) fs.closeSync(fd);
  }
}

function remember(port) {
  // Written beside and renamed over, so a crash never leaves half a number.
  const file = portFile();
  try {
    fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    const temporary = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(temporary, `${port}\n`, { mode: 0o600, flag: 'wx' });
    fs.renameSync(temporary, file);
  } catch (e) {
    note(`could not remember the port: ${e.message}`);
  }
}

function listen(port) {
  const retry = (err) => {
    if (port !== 0 && err.code === 'EADDRINUSE') {
      note(`port ${port} is taken: serving on another, so the page's web storage starts afresh`);
      listen(0);
      return;
    }
    note(`server error: ${err.message}`);
    process.exit(1);
  };
  server.once('error', retry);
  server.listen(port, '127.0.0.1', () => {
    server.removeListener('error', retry);
    server.on('error', (err) => {
      note(`server error: ${err.message}`);
      process.exit(1);
    });
    const { port: serving } = server.address();
    process.stdout.write(`http://127.0.0.1:${serving}/\n`);
    note(`serving on port ${serving}`);
    if (serving !== port) remember(serving);
  });
}

main();
