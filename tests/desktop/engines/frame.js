// What every desktop test engine does the same way: it reads its settings from the environment,
// writes each report as one JSON line to $VARNEX_TEST_REPORT, takes the page's reports by
// POST /report, serves its pages on 127.0.0.1, prints its address, and at the end of its input
// writes $VARNEX_TEST_MARKER and exits by itself (how a test tells a cooperative stop from a kill).
// Engines load it with require(path.join(__dirname, 'frame.js')), so it is found from any working
// folder and wherever a test copies an engine, as long as this file goes beside it.
'use strict';

const fs = require('fs');

const reportFile = process.env.VARNEX_TEST_REPORT;
const markerFile = process.env.VARNEX_TEST_MARKER;
const goFile = process.env.VARNEX_TEST_GO;

function mode(otherwise) {
  return process.env.VARNEX_TEST_ENGINE_MODE || otherwise;
}

function record(seen) {
  if (reportFile) fs.appendFileSync(reportFile, JSON.stringify(seen) + '\n');
}

// The marker's text is worked out when the input ends, so it may hold the time of the end.
function exitAtEndOfInput(markerText = () => `${process.pid}\n`) {
  process.stdin.resume();
  process.stdin.on('end', () => {
    if (markerFile) fs.writeFileSync(markerFile, markerText());
    process.exit(0);
  });
}

function noContent(res) {
  res.writeHead(204);
  res.end();
}

// A POST /report hands its whole body to `take` and is answered by `answer`; gives whether the
// request was one.
function takeReport(req, res, take, answer = noContent) {
  if (req.method !== 'POST' || req.url !== '/report') return false;
  let body = '';
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    take(body, req);
    answer(res);
  });
  return true;
}

// A POST /report recorded as it came, or as `dress` changes it (which may read the request).
function recordReport(req, res, dress = (seen) => seen) {
  return takeReport(req, res, (body) => record(dress(JSON.parse(body), req)));
}

function sendPage(res, page, headers = {}) {
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store',
                       ...headers });
  res.end(page);
}

function notFound(res) {
  res.writeHead(404);
  res.end();
}

// Polls for the file a test writes to let the engine go on, and takes it away, so that of
// several waiters only one goes on per file written. Hands its text to `then`.
function whenTaken(file, then) {
  const poll = setInterval(() => {
    let text;
    try {
      text = fs.readFileSync(file, 'utf8');
      fs.unlinkSync(file);
    } catch (error) {
      return;  // not written yet, or another waiter took it
    }
    clearInterval(poll);
    then(text);
  }, 20);
}

function listen(server, then, port = 0) {
  server.listen(port, '127.0.0.1', then);
}

function origin(server) {
  return `http://127.0.0.1:${server.address().port}`;
}

// The line the shell waits for: the page's absolute address.
function printAddress(server, path) {
  process.stdout.write(`${origin(server)}${path}\n`);
}

function serve(server, path, port = 0) {
  listen(server, () => printAddress(server, path), port);
}

module.exports = {
  goFile, mode, record, exitAtEndOfInput, takeReport, recordReport, sendPage, notFound, whenTaken,
  listen, origin, serve,
};
