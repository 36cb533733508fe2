#!/usr/bin/env node
// A test engine for what a web app expects from its window: keys, spelling, zoom, undo, full
// screen. It serves one page whose parts sit at fixed places (so a test can click them) and
// writes every report the page sends as one JSON line to $VARNEX_TEST_REPORT; at the end of its
// input it writes $VARNEX_TEST_MARKER and exits by itself.
//
// The page reports {event: "loaded", width, height, zoom} at load, every keydown with Ctrl
// ({event: "key", key, prevented}), every varnex-menu-bar event, every resize and full-screen
// change, and on request ({event: "text", value}) the text area's value. Modes (?mode=...):
//   plain       the page takes no key for itself
//   takes-keys  the page's keydown handler takes Ctrl+K, Ctrl+W and Ctrl+Q (preventDefault)
//   links       links and navigations away from the page: to a second origin this engine also
//               serves (a plain link, a script's, a redirect's), to mailto:, within the page's
//               origin, and a frame of the second origin; the second origin's server reports
//               {event: "elsewhere", path} for each page it serves
//   media       reports {event: "media", h264, emoji, cjk}: whether the web view would play an
//               H.264/AAC video, draws an emoji in colour, and draws a CJK character as a glyph
//               (not as the box of a character no font has)
'use strict';

const http = require('http');
const path = require('path');
const frame = require(path.join(__dirname, 'frame.js'));

const mode = frame.mode('plain');

frame.exitAtEndOfInput();

// Parts are 300 x 80 at x 20, one per row of 100 from y 20: row r is clicked at (170, 70 + 100 r).
const page = (elsewhere) => `<!doctype html>
<html><head><meta charset="utf-8"><title>web app page</title>
<style>
html,body{margin:0;height:100%;background:#e8e8e8;font:16px sans-serif}
.part{position:absolute;left:20px;width:300px;height:80px;display:block;background:#fff;
      border:0;padding:0;margin:0;color:#000;font:16px sans-serif;box-sizing:border-box}
</style></head>
<body>
<textarea class="part" id="text" style="top:20px" spellcheck="true"></textarea>
<button class="part" id="full" style="top:120px">full screen</button>
<button class="part" id="read" style="top:220px">read the text</button>
${mode !== 'links' ? '' : `
<a class="part" id="away" style="top:320px" href="${elsewhere}/linked">a link elsewhere</a>
<a class="part" id="mail" style="top:420px" href="mailto:someone@example.test?subject=hi">mail</a>
<button class="part" id="scripted" style="top:520px">location elsewhere</button>
<a class="part" id="redirect" style="top:620px" href="/redirect">a redirect elsewhere</a>
<a class="part" id="inside" style="top:720px" href="/?again">a link within</a>
<iframe src="${elsewhere}/framed" style="position:absolute;left:400px;top:20px;width:300px;height:80px"></iframe>
<script>document.getElementById('scripted').onclick = () => { location.href = '${elsewhere}/scripted'; };</script>`}
<script>
'use strict';
const mode = ${JSON.stringify(mode)};
function report(seen) {
  const request = new XMLHttpRequest();
  request.open('POST', '/report', false);
  request.send(JSON.stringify(seen));
}
const taken = ['k', 'w', 'q'];
window.addEventListener('keydown', (event) => {
  if (!event.ctrlKey) return;
  if (mode === 'takes-keys' && taken.includes(event.key.toLowerCase())) event.preventDefault();
  report({ event: 'key', key: event.key, shift: event.shiftKey, prevented: event.defaultPrevented });
});
window.addEventListener('varnex-menu-bar', (event) => report({ event: 'menu-bar', detail: event.detail }));
window.addEventListener('resize', () => report({ event: 'resize', width: innerWidth, height: innerHeight }));
document.addEventListener('fullscreenchange', () =>
  report({ event: 'fullscreen', on: document.fullscreenElement !== null }));
document.getElementById('full').onclick = () => document.documentElement.requestFullscreen();
document.getElementById('read').onclick = () =>
  report({ event: 'text', value: document.getElementById('text').value });
function drawn(text) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 48;
  const context = canvas.getContext('2d');
  context.font = '32px sans-serif';
  context.textBaseline = 'top';
  context.fillStyle = '#000';
  context.fillText(text, 4, 4);
  return context.getImageData(0, 0, 48, 48).data;
}
function coloured(pixels) {
  for (let i = 0; i < pixels.length; i += 4) {
    const [r, g, b, a] = pixels.slice(i, i + 4);
    if (a > 0 && Math.max(r, g, b) - Math.min(r, g, b) > 60) return true;
  }
  return false;
}
function same(one, other) {
  return one.length === other.length && one.every((value, i) => value === other[i]);
}
if (mode === 'media') {
  const video = document.createElement('video');
  report({ event: 'media',
           h264: video.canPlayType('video/mp4; codecs="avc1.42E01E, mp4a.40.2"'),
           emoji: coloured(drawn('\u{1F980}')),  // a crab: text fonts have the older smileys
           cjk: !same(drawn('\u6F22'), drawn('\u{10FFFD}')) && !same(drawn('\u6F22'), drawn('')) });
}
report({ event: 'loaded', width: innerWidth, height: innerHeight, elsewhere: ${JSON.stringify(elsewhere)} });
</script></body></html>`;

const stamped = (seen) => Object.assign(seen, { at: Date.now() });

// The second origin: a page for each path, each one reported as it is served.
const elsewhere = http.createServer((req, res) => {
  frame.record(stamped({ event: 'elsewhere', path: req.url }));
  frame.sendPage(res, '<!doctype html><title>elsewhere</title><p>another origin');
});

const server = http.createServer((req, res) => {
  if (frame.recordReport(req, res, stamped)) return;
  const other = frame.origin(elsewhere);
  if (req.url === '/redirect') {
    res.writeHead(302, { Location: `${other}/redirected` });
    res.end();
    return;
  }
  frame.sendPage(res, page(other));
});
frame.listen(elsewhere, () => frame.serve(server, '/'));
