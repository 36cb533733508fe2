#!/usr/bin/env node
// Writes a deterministic corpus of URL requests as JSON Lines to standard output.
//   gen-corpus.js [count] [seed] [mode]
// mode "hostile" (default): tricky seeds, their random mutations and assembled URLs with odd
// hosts, paths, encodings and control characters; "realistic": the kind of URLs pages and
// engines really use, for the benchmark.
'use strict';

const count = Number(process.argv[2] || 50000);
let seed = Number(process.argv[3] || 20240601) >>> 0;
const mode = process.argv[4] || 'hostile';

function rand() {  // mulberry32
  seed = (seed + 0x6D2B79F5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(rand() * n);
const pick = (a) => a[int(a.length)];
const maybe = (p) => rand() < p;

const seeds = [
  'http://example.com/', 'https://user:pass@example.com:8080/a/b?c=d#e', 'http://1.2.3.4.5',
  'http://0x7f.1', 'http://[::1.2.3.4]', 'http://example.com/foo/%2e%2e/bar', 'file:///C|/x',
  'non-special:/.//p', 'http://a:b@c:80/', 'sc://ñ', 'http://xn--a.com', 'http://faß.ExAmPlE/',
  'http://[1:0::]', 'http://[0:0:0:0:0:0:0:1]', 'http://[1:2:0:0:5:0:0:0]/', 'http://[::ffff:1.2.3.4]',
  'http://[::127.0.0.1.]', 'http://[1:2:3:4:5:6:7:8:9]', 'http://[::1', 'http://[:1]', 'http://[1::2::3]',
  'http://0300.0250.0.01', 'http://0xc0.0xa8.1', 'http://3232235777', 'http://4294967296',
  'http://4294967295', 'http://1.2.3.256', 'http://1.2.3.08', 'http://1.2.3.4.', 'http://1.2.3.4..',
  'http://foo.0x', 'http://foo.09', 'http://09.com', 'http://0x.0x.0', 'http://%30%78%37%66.1',
  'http://example.com:65535', 'http://example.com:65536', 'http://example.com:0080/', 'http://e:/',
  'https://e:443/', 'ws://e:80/', 'wss://e:443/x', 'ftp://e:21/', 'ftp://e:22/', 'http://:80/',
  'http://@e/', 'http://user@/', 'http://a@b@c/', 'http://a:b:c@d/', 'http://%41@e/', 'http:/\\e/',
  'http:\\\\e\\a\\b', 'http:e', 'https:/e', 'sc:\\../', 'sc://a\\b/', 'sc://@/', 'sc://:1/', 'sc://',
  'sc:///', 'sc://host', 'sc://host/', 'sc:/p', 'sc:p', 'sc:', 'sc:a b ?c', 'sc:a  #b', 'data:text/html,<b>',
  'javascript:alert(1)', 'mailto:a@b.c', 'blob:https://a.com/uuid', 'blob:http://a.com:81/x',
  'blob:ftp://a.com/x', 'blob:file:///x', 'blob:blob:https://a.com/', 'blob:/https://a.com', 'blob:',
  'file:', 'file:/', 'file://', 'file:///', 'file://localhost/x', 'file://LOCALHOST/x', 'file://localhost./x',
  'file://host/C:/x', 'file:///C:/../..', 'file:c:\\a\\..\\..', 'file://C:/x', 'file://c|/', 'file:/C|/',
  'file:\\\\server\\share', 'file://[::1]/x', 'file://user@host/', 'file://host:80/', 'file:?q', 'file:#f',
  'file:///C:/a/b/../../../c', 'file:C|', 'file:///C:', 'file://1.2.3.4/x', 'file://0x7f.1/',
  'http://example.com/a/./b/../c', 'http://e/%2E/', 'http://e/%2e%2E/a', 'http://e/.%2e/', 'http://e/a/..',
  'http://e/a/.', 'http://e/a/%2e', 'http://e/a%2f..', 'http://e/..//a', 'sc:/a/../..//b', 'sc:/..//x',
  'sc://h/a/../../b', 'http://e/ ?q #f', 'http://e/"<>`{}^|', 'http://e/?"<>`{}^|\'', 'sc://e/?\'',
  'http://e/#"<>` {}', 'http://e/\u00e9?\u00e9#\u00e9', 'http://e/\ud83d\ude00', 'http://e/\ufffd',
  'http://\u65e5\u672c.jp', 'http://\u0645\u062b\u0627\u0644.\u0625\u062e\u062a\u0628\u0627\u0631',
  'http://a\u200cb', 'http://a\u200db', 'http://\u00ad', 'http://a\u00adb.com', 'http://\uff21\uff22\uff23.com',
  'http://\uff10\uff38\uff43\uff10\uff0e\uff10\uff12\uff15\uff10\uff0e\uff10\uff11', 'http://a\u3002b',
  'http://a\uff0eb', 'http://\u2474.com', 'http://\u2260.com', 'http://xn--1ch.com', 'http://XN--ZCA.com',
  'http://xn--zca.xn--zca', 'http://xn--tesla', 'http://xn--', 'http://xn---', 'http://xn--ls8h.la',
  'http://-x.com', 'http://x-.com', 'http://ab--c.com', 'http://a..b', 'http://.', 'http://..',
  'http://%zz', 'http://%25', 'http://%2541', 'http://a%2Eb', 'http://%e2%98%83', 'http://%ef%bc%85',
  'http://%00', 'http://a b', 'http://a<b', 'http://a^b', 'http://a|b', 'http://a%7Fb', 'http://\u0001',
  'sc://a%00b', 'sc://a b', 'sc://a<b', 'sc://%zz', 'sc://\u00e9', 'sc://[::1]', 'sc://[::1]x', 'sc://a]',
  'sc://[', 'http://[', 'http://]', 'http://[]', 'http://[::]', 'http://[0::0:0]', 'http://[1:0:0:2::3:0]',
  'http://[ffff::127.0.0.1]', 'http://[::1.2.3.]', 'http://[::1.2..3]', 'http://[::01.2.3.4]',
  'http://[::256.2.3.4]', 'http://[1:2:3:4:5:6:1.2.3.4]', 'http://[1:2:3:4:5:6:7:1.2.3.4]', 'http://[::1:]',
  'http://[g::]', 'http://[12345::]', 'HTTP://EXAMPLE.COM/A', 'HtTpS://E.com', 'a+b-c.d:x', '1a:b', '+a:b',
  ' \t http://e/\n ', 'http://e\t/\na', 'http://e/\u0000', '\u0000http://e/', 'http://e/#\u0000',
  'http://e/?\u0000', 'sc:\u0000', 'sc:a\u0001b', 'sc:a\u007fb', 'http://e/\u007f', 'http://user:p\u00e4ss@e/',
  'http://us%er@e/', 'http://u:@e', 'http://:p@e', 'http://:@e', 'http://u@:80', '//e/x', '/x', 'x', '?q',
  '#f', '', '..', '.', './', '../..', '\\x', '\\\\e\\x', 'http:', 'https:', 'file:x', 'sc:x', '//', '///',
  'javascript:/../', 'about:blank', 'about:blank#x', 'web+demo:/.//not-a-host/', 'web+demo:/..//x',
  'http://example.com/a?b#c#d', 'http://e?q', 'http://e#f', 'http://e/?', 'http://e/#', 'sc:?', 'sc:#',
  'sc://h?', 'sc://h#', 'http://1.2.3.4:99999', 'http://e:1a', 'http://e:-1', 'http://e: 1', 'http://e:1 ',
];
const bases = [
  null, 'http://example.org/foo/bar', 'https://u:p@h:81/a/b/c?q#f', 'file:///C:/a/b', 'file:///a/b',
  'file://host/a', 'sc://h/a/b', 'sc:/a/b', 'sc:opaque', 'sc:opaque?x#y', 'about:blank', 'http://e',
  'sc:/.//x/y', 'file:///C:', 'file:///', 'data:x', 'http://[::1]:8080/x/', 'ws://e/a/', 'blob:https://a/b',
];
const alphabet = [
  '/', '\\', ':', '@', '?', '#', '[', ']', '.', '%', '0', '1', '9', 'a', 'f', 'x', 'X', 'A', 'C', '-', '_',
  '~', ' ', '\t', '\n', '\r', '\u0000', '\u0001', '\u001f', '\u007f', '^', '|', '{', '}', '<', '>', '"',
  "'", '`', '+', '&', '=', ';', ',', '!', '$', '*', '(', ')', '\u00df', '\u00f1', '\u00e9', '\u65e5',
  '\ud83d\ude00', '\uff21', '\u3002', '\uff0e', '\u200c', '\u200d', '\u00ad', '\u05d0', '\u0644', '\u0301',
  '\ufffd', '\ud800', '\udc00', 'xn--', '\u00c9', '\u03a3', '\u0130', '\ufb01', '\u216b', '%2e', '%2E', '%00', '%ff', '%c3%a9', '%41', '%7e', '%25', '..',
  '//', 'localhost', '0x', '255', '256', '::', '1.2.3.4', 'C:', 'C|', '\u2260', '\ufeff', '\u0130',
];

function mutate(s) {
  const ops = 1 + int(4);
  for (let k = 0; k < ops; k++) {
    const i = int(s.length + 1);
    const r = rand();
    if (r < 0.45) s = s.slice(0, i) + pick(alphabet) + s.slice(i);
    else if (r < 0.7 && s.length) s = s.slice(0, i) + s.slice(i + 1 + int(3));
    else if (r < 0.9 && s.length) s = s.slice(0, i) + pick(alphabet) + s.slice(i + 1);
    else s = s.slice(0, i) + pick(seeds).slice(0, int(12)) + s.slice(i);
  }
  return s;
}

const schemes = ['http', 'https', 'ws', 'wss', 'ftp', 'file', 'sc', 'blob', 'data', 'HTTP', 'mailto', 'web+x'];
const ipv4s = ['1.2.3.4', '0x7f.1', '0300.0250.0.1', '3232235777', '127.1', '1.2.3', '0', '0x', '00', '08',
  '1.2.3.4.', '255.255.255.255', '256.0.0.0', '1.256', '1.65536', '0xffffffff', '4294967296', '1..2'];
const ipv6s = ['[::1]', '[::]', '[1::]', '[0:0:1::]', '[1:0:0:0:1:0:0:0]', '[::ffff:192.168.0.1]',
  '[2001:db8::1]', '[2001:DB8:0:0:8:800:200C:417A]', '[fe80::1%25eth0]', '[1:2:3:4:5:6:7:8]', '[::1.2.3.4]'];
const domains = ['example.com', 'EXAMPLE.com', 'a.b.c', 'localhost', 'xn--zca.de', 'fa\u00df.de',
  '\u65e5\u672c.jp', 'caf\u00e9.fr', '\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444', 'a_b.com',
  'a*b.com', 'a!b', '-a-.com', 'a--b', 'x.y.', 'e.1', 'e.0x1', 'e.09', '\u00e9.123', 'a%2eb', '%41.com',
  '\u05d0\u05d1.com', '\u0661\u0662.com', 'a\u0661', '\u00ad.com', 'a\u200c.com', '\u0915\u094d\u200d.com',
  '\u00c9COLE.fr', '\u03a9mega.gr', '\u03c2\u03c3.gr', '\u0130stanbul.tr', '\ufb01le.com', '\u216b.com',
  '\u0e44\u0e17\u0e22.th', '\ud55c\uad6d.kr', '\u4e2d\u6587.cn', '\u0431\u0443\u043a\u0432\u044b.\u0440\u0444',
  '\u0627\u0644\u0639\u0631\u0628\u064a\u0629.com', '\u05e2\u05d1\u05e8\u05d9\u05ea1.il',
  '\ud83d\udca9.la', 'a\u0301.com', '\u0301a.com', '\u2163.com', '\u33a1.jp', '\u3002.com',
  'xn--mgbh0fb.xn--kgbechtv', 'xn--fsqu00a.xn--0zwm56d', 'xn--nxasmq6b.com', 'xn--bcher-kva.de',
  '\u00fc\u00f1\u00ee\u00e7\u00f8d\u00e9.com', '\u1100\u1161.kr', '\u0f68\u0f7c\u0f7e.bt'];
function host() {
  const r = rand();
  if (r < 0.5) return pick(domains);
  if (r < 0.75) return pick(ipv4s);
  if (r < 0.9) return pick(ipv6s);
  return mutate(pick(domains));
}
function segment() {
  return pick(['a', 'b', '.', '..', '%2e', '%2E%2e', '', 'C:', 'c|', 'x y', '\u00e9', '%zz', 'a?b',
    '{x}', '^', '`', '"', 'a\\b', 'index.html', mutate('seg')]);
}
function assembled() {
  const scheme = pick(schemes);
  let s = scheme + ':';
  const r = rand();
  if (r < 0.7) {
    s += pick(['//', '//', '//', '/', '\\\\', '///', '']);
    if (maybe(0.2)) s += pick(['u', 'u:p', ':p', 'u:', 'u@v', '%75', '\u00fc', 'a b', 'a:b:c']) + '@';
    s += host();
    if (maybe(0.25)) s += ':' + pick(['80', '443', '21', '8080', '0', '65535', '65536', '', 'x', '0080']);
  }
  const segs = int(5);
  for (let i = 0; i < segs; i++) s += pick(['/', '/', '\\']) + segment();
  if (maybe(0.3)) s += '?' + pick(['a=b', 'a b', "'", '"', '#', '%zz', '\u00e9', '', 'x=1&y=2']);
  if (maybe(0.2)) s += '#' + pick(['f', 'a b', '`', '#', '', '\u00e9', '%']);
  return s;
}
function relative() {
  return pick(['', '/', '//', '///', '?x', '#y', '.', '..', '../..', 'a', './a', '../a', '/a/../b',
    'C:', 'C|/x', '/C:/x', '//C:/x', '\\\\x', '\\x', 'x:y', 'http:z', 'file:z', 'sc:z', '//h/p', '///p',
    '%2e%2e/x', 'a/%2e/b']) + (maybe(0.3) ? mutate('') : '');
}

const realistic = [
  () => `https://www.example${int(100)}.com/`,
  () => `https://api.service${int(50)}.io/v${1 + int(3)}/users/${int(1e6)}?fields=name,email&limit=${int(100)}`,
  () => `http://127.0.0.1:${1024 + int(60000)}/index.html?window=mac`,
  () => `https://cdn.example.net/assets/${int(1e4)}/app.${int(1e6).toString(16)}.js`,
  () => `https://shop.example.de/produkte/kategorie-${int(40)}/artikel?id=${int(1e5)}#bewertungen`,
  () => `https://user:secret@git.example.org:8443/repo/${int(999)}.git`,
  () => `http://localhost:${3000 + int(100)}/api/items/${int(5000)}/edit`,
  () => `https://b\u00fccher.example/suche?q=${pick(['stra\u00dfe', 'caf\u00e9', 'na\u00efve'])}`,
  () => `/relative/path/${int(100)}/file.txt`,
  () => `../up/${int(100)}?x=${int(9)}`,
  () => `file:///home/user/Documents/report-${int(100)}.pdf`,
  () => `https://example.com/search?q=${encodeURIComponent('hello world ' + int(1000))}&lang=en`,
  () => `wss://realtime.example.com/socket?token=${int(1e9).toString(36)}`,
  () => `data:text/plain;base64,SGVsbG8gd29ybGQ${int(10)}=`,
  () => `http://192.168.${int(256)}.${int(256)}:8080/status`,
  () => `https://[2001:db8::${int(65536).toString(16)}]/`,
];

const lines = [];
function emit(input, base) {
  const o = base == null ? { input } : { input, base };
  lines.push(JSON.stringify(o));
  if (lines.length >= 4096) { process.stdout.write(lines.join('\n') + '\n'); lines.length = 0; }
}

if (mode === 'realistic') {
  for (let i = 0; i < count; i++) {
    const f = pick(realistic);
    const s = f();
    emit(s, s.startsWith('/') || s.startsWith('.') ? 'https://www.example.com/dir/page.html' : null);
  }
} else {
  for (const s of seeds) {
    emit(s, null);
    emit(s, 'http://example.org/foo/bar');
  }
  for (const s of seeds) for (const b of bases) if (b) emit(s, b);
  while (lines.length + 0 < 1 || true) {
    if (count <= 0) break;
    break;
  }
  for (let i = 0; i < count; i++) {
    const r = rand();
    let input, base = null;
    if (r < 0.35) input = mutate(pick(seeds));
    else if (r < 0.65) input = assembled();
    else if (r < 0.85) { input = relative(); base = pick(bases) || pick(bases.slice(1)); }
    else { input = mutate(assembled()); base = maybe(0.5) ? pick(bases) : null; }
    if (maybe(0.1) && base) base = mutate(base);
    emit(input, base);
  }
}
if (lines.length) process.stdout.write(lines.join('\n') + '\n');
