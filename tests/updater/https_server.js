// HTTPS test server for the updater tests, bound to 127.0.0.1 only.
//   node https_server.js CERT KEY ROOT
// Prints "port N" once listening. Exits when its standard input closes (the test is gone) or
// after 15 minutes, whichever comes first.
//   /files/<path>           a file under ROOT
//   /status/<code>          that status, empty body
//   /stall-head             never answers
//   /stall-body/<path>      headers and half the file, then nothing
//   /short/<path>           announces the whole file, sends half, closes
//   /huge                   an endless chunked manifest-like body
//   /trickle/<path>?every=MS&bytes=N
//                           announces the whole file, then sends N bytes (1) every MS ms (1000):
//                           never a stall, never done in time
//   /cut-chunked/<path>     chunked, half the file, then the connection closes mid-body
//   /redirect/<path>        302 to https /files/<path>
//   /redirect-http/<path>   302 to http /files/<path>
'use strict';
const https = require('https');
const fs = require('fs');
const path = require('path');

const [cert, key, root] = process.argv.slice(2);
const held = [];

function file(rel) {
  const full = path.resolve(root, rel);
  if (!full.startsWith(path.resolve(root) + path.sep)) return null;
  try { return fs.readFileSync(full); } catch (e) { return null; }
}

const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  const url = decodeURIComponent(req.url.split('?')[0]);
  const query = new URLSearchParams(req.url.split('?')[1] || '');
  const port = server.address().port;
  let m;
  if ((m = url.match(/^\/files\/(.+)$/))) {
    const body = file(m[1]);
    if (!body) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Length': body.length });
    res.end(body);
  } else if ((m = url.match(/^\/status\/(\d+)$/))) {
    res.writeHead(Number(m[1]));
    res.end();
  } else if (url === '/stall-head') {
    held.push(res);
  } else if ((m = url.match(/^\/stall-body\/(.+)$/))) {
    const body = file(m[1]);
    res.writeHead(200, { 'Content-Length': body.length });
    res.write(body.subarray(0, body.length >> 1));
    held.push(res);
  } else if ((m = url.match(/^\/short\/(.+)$/))) {
    const body = file(m[1]);
    res.writeHead(200, { 'Content-Length': body.length });
    res.write(body.subarray(0, body.length >> 1), () => res.socket.destroy());
  } else if ((m = url.match(/^\/trickle\/(.+)$/))) {
    const body = file(m[1]);
    if (!body) { res.writeHead(404); res.end(); return; }
    const every = Number(query.get('every') || 1000), bytes = Number(query.get('bytes') || 1);
    res.writeHead(200, { 'Content-Length': body.length });
    let sent = 0;
    const timer = setInterval(() => {
      res.write(body.subarray(sent, sent + bytes));
      sent += bytes;
      if (sent >= body.length) { clearInterval(timer); res.end(); }
    }, every);
    res.on('close', () => clearInterval(timer));
    res.on('error', () => {});
  } else if ((m = url.match(/^\/cut-chunked\/(.+)$/))) {
    const body = file(m[1]);
    if (!body) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.write(body.subarray(0, body.length >> 1), () => res.socket.destroy());
  } else if (url === '/huge') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.write('{"version":"9.0.0","notes":"');
    const chunk = 'x'.repeat(64 * 1024);
    let sent = 0;
    const more = () => {
      while (sent < 64 * 1024 * 1024) {
        sent += chunk.length;
        if (!res.write(chunk)) { res.once('drain', more); return; }
      }
      res.end('"}');
    };
    res.on('error', () => {});
    more();
  } else if ((m = url.match(/^\/redirect\/(.+)$/))) {
    res.writeHead(302, { Location: `https://127.0.0.1:${port}/files/${m[1]}` });
    res.end();
  } else if ((m = url.match(/^\/redirect-http\/(.+)$/))) {
    res.writeHead(302, { Location: `http://127.0.0.1:${port}/files/${m[1]}` });
    res.end();
  } else {
    res.writeHead(404);
    res.end();
  }
});
server.on('clientError', (err, socket) => socket.destroy());
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 15 * 60 * 1000).unref();
