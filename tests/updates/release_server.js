// The update server of the update tests: HTTPS on 127.0.0.1 at the fixed port the test builds'
// records name.
//   node release_server.js PORT CERT KEY ROOT LOG GATE
// Serves /app/<file> from the release folder ROOT and appends one JSON line per request to LOG.
// No request is answered before the file GATE exists: the test opens it once the page listens,
// since the page is not told what happened before it loaded.
// Prints "listening" once bound; a port in use ends it at once with status 3 and a message.
// Exits when its standard input closes (the test is gone).
'use strict';
const https = require('https');
const fs = require('fs');
const path = require('path');

const [port, cert, key, root, log, gate] = process.argv.slice(2);

const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  const url = decodeURIComponent(req.url.split('?')[0]);
  fs.appendFileSync(log, JSON.stringify({ method: req.method, path: url }) + '\n');
  const answer = () => {
    if (!fs.existsSync(gate)) { setTimeout(answer, 20); return; }
    serve(url, res);
  };
  answer();
});

function serve(url, res) {
  const m = url.match(/^\/app\/([^/]+)$/);
  let body = null;
  if (m) {
    try { body = fs.readFileSync(path.join(root, m[1])); } catch (_) { body = null; }
  }
  if (!body) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Length': body.length });
  res.end(body);
}
server.on('clientError', (err, socket) => socket.destroy());
server.on('error', (err) => {
  process.stdout.write(`cannot listen on 127.0.0.1:${port}: ${err.code === 'EADDRINUSE' ? 'the port is in use' : err.message}\n`);
  process.exit(3);
});
server.listen(Number(port), '127.0.0.1', () => process.stdout.write('listening\n'));
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 10 * 60 * 1000).unref();
