#!/usr/bin/env node
// Differential test: the same generated corpus through build/varnex-url and through Node's URL
// (node-url.js, the same JSON Lines contract), compared line by line.
//   differential.js VARNEX_URL [count] [seed]
// Node's URL departs from the URL Standard in a few places; each departure is an entry below
// with what the Standard says. A difference is forgiven only when an entry explains it and our
// answer is the Standard's; anything else fails the test.
'use strict';

const { spawn, execFileSync } = require('child_process');
const path = require('path');
process.noDeprecation = true;
const punycode = require('punycode');
const { domainToUnicode } = require('url');

const tool = process.argv[2];
const count = process.argv[3] || '40000';
const seed = process.argv[4] || '20240601';
if (!tool) {
  console.error('usage: differential.js VARNEX_URL [count] [seed]');
  process.exit(2);
}

const corpus = execFileSync(process.execPath, [path.join(__dirname, 'gen-corpus.js'), count, seed],
  { maxBuffer: 1 << 30 }).toString();
const requests = corpus.split('\n').filter((l) => l !== '');

function run(cmd, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    const chunks = [];
    child.stdout.on('data', (c) => chunks.push(c));
    child.on('error', reject);
    child.on('close', (code) => {
      if (code !== 0) reject(new Error(`${cmd} exited with ${code}`));
      else resolve(Buffer.concat(chunks).toString().split('\n').slice(0, -1));
    });
    child.stdin.end(corpus);
  });
}

// The Standard's preprocessing, so that exceptions can look at the input as the parser sees it.
function preprocess(s) {
  return s.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '').replace(/[\t\n\r]/g, '');
}
const specialSchemes = new Set(['http:', 'https:', 'ws:', 'wss:', 'ftp:', 'file:']);
const hasScheme = (s) => /^[A-Za-z][A-Za-z0-9+.\-]*:/.test(s);
const doubleDot = /(^|[\/\\])(\.|%2e)(\.|%2e)$/i;

const exceptions = [
  {
    name: 'path percent-encode set holds ^',
    standard: 'The path percent-encode set is the query percent-encode set and U+003F (?), ' +
      'U+005E (^), U+0060 (`), U+007B ({) and U+007D (}); Node leaves ^ in paths.',
    explains: (req, ours, node) => ours.success && node.success &&
      same(ours, node, (o) => o.replaceAll('%5E', '^')) && !/\^/.test(ours.pathname),
  },
  {
    name: 'opaque path: space before ? or # is %20',
    standard: 'Opaque path state: a U+0020 SPACE followed by ? or # is appended as "%20", so an ' +
      'opaque path never ends in a space; Node keeps the space.',
    explains: (req, ours, node) => {
      if (!ours.success || !node.success || !node.pathname.endsWith(' ')) return false;
      const fixed = { ...node };
      const at = node.protocol.length + node.pathname.length - 1;
      fixed.href = node.href.slice(0, at) + '%20' + node.href.slice(at + 1);
      fixed.pathname = node.pathname.slice(0, -1) + '%20';
      return same(ours, fixed, (o) => o.replaceAll('%5E', '^'));
    },
  },
  {
    name: 'double-dot segment at the end of a non-special path',
    standard: 'Path state: after a double-dot segment the path is shortened and, unless c is "/", ' +
      'the empty string is appended: "sc://h/a/.." is "sc://h/"; Node drops the empty segment.',
    explains: (req, ours, node) => ours.success && node.success &&
      !specialSchemes.has(ours.protocol) && ours.pathname === node.pathname + '/' &&
      doubleDot.test(preprocess(req.input).split(/[?#]/)[0]) &&
      same(ours, { ...node, pathname: ours.pathname, href: ours.href }),
  },
  {
    name: 'relative input against a base with an opaque path',
    standard: 'No scheme state: when base has an opaque path and c is not "#", return failure; ' +
      'Node resolves some such inputs (those holding ":" and "#") as paths below the opaque path.',
    explains: (req, ours, node) => {
      if (ours.success || !node.success || req.base === undefined) return false;
      const input = preprocess(req.input);
      let base;
      try { base = new URL(req.base); } catch (e) { return false; }
      return !specialSchemes.has(base.protocol) && !base.pathname.startsWith('/') &&
        !hasScheme(input) && !input.startsWith('#');
    },
  },
  {
    name: 'CheckBidi',
    standard: 'Domain to ASCII runs UTS 46 with CheckBidi true: in a domain with a right-to-left ' +
      'or Arabic-digit label, every label must satisfy the Bidi rule (RFC 5893), save a label of ' +
      'ASCII digits before the first such label; Node accepts labels such as "a\u0661" or ' +
      '"\u0661\u0662".',
    explains: (req, ours, node) => hostsOursRejects(req, ours, node).some((h) =>
      /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc]|[\ud802-\ud803][\udc00-\udfff]|\ud83a[\udc00-\udfff]/
        .test(domainToUnicode(h))),
  },
  {
    name: '"xn--" labels that UTS 46 rejects',
    standard: 'UTS 46 (Unicode 15.1 on) records an error for an "xn--" label that is not valid ' +
      'RFC 3492 Punycode (a leading delimiter is no digit: "xn---csc"), that decodes to the empty ' +
      'label or to ASCII only ("xn--localhost-", "xn--nc--"), or that decodes to a label starting ' +
      'with "xn--"; Node accepts such labels.',
    explains: (req, ours, node) => hostsOursRejects(req, ours, node).some((h) => h.split('.').some((label) => {
        if (!label.startsWith('xn--')) return false;
        try {
          const u = punycode.decode(label.slice(4));
          return u === '' || !/[^\u0000-\u007f]/.test(u) || u.startsWith('xn--');
        } catch (e) {
          return true;
        }
      })),
  },
  {
    name: 'Windows drive letter is exactly two code points',
    standard: 'A (normalized) Windows drive letter is two code points, an ASCII alpha and ":" (or ' +
      '"|"); shorten a path keeps it, and file slash state copies it from the base. Node treats ' +
      'longer segments that start with a letter and ":" ("C:+", "a:b:c@x", "C:%E2%80%8C") alike.',
    explains: (req, ours, node) => ours.success && node.success && ours.protocol === 'file:' &&
      /^\/[A-Za-z]:[^\/]/.test(node.pathname) && !ours.pathname.startsWith(node.pathname.split('/')[1]) &&
      same(ours, node, (o) => o.replace(/^(file:\/\/[^\/]*)?\/.*$/, '')),
  },
  {
    name: 'dot segments after a segment that begins with "."',
    standard: 'Path state removes every single-dot and double-dot segment; a serialized path ' +
      'never holds one. Node stops removing them after a segment such as ".0" ("http://h/a/.0/b/../c").',
    explains: (req, ours, node) => ours.success && node.success && !dotSegment.test(ours.pathname) &&
      dotSegment.test(node.pathname) && ours.protocol === node.protocol && ours.host === node.host &&
      ours.search === node.search && ours.hash === node.hash,
  },
  {
    name: 'empty query copied from the base',
    standard: 'Relative state with c = "#": url\'s query is base\'s query, which may be the empty ' +
      'string and serialises as "?" (so too with c = EOF); Node drops an empty base query ("#y" ' +
      'or "" against "http://h/c?").',
    explains: (req, ours, node) => ours.success && node.success && /\?(#|$)/.test(ours.href) &&
      ours.href.replace(/\?(#|$)/, '$1') === node.href && same(ours, { ...node, href: ours.href }),
  },
  {
    name: 'CheckJoiners',
    standard: 'Domain to ASCII runs UTS 46 with CheckJoiners true: U+200C and U+200D must satisfy ' +
      'the ContextJ rules of RFC 5892 (after a virama, or between joining letters); Node accepts ' +
      'joiners that do not.',
    explains: (req, ours, node) => hostsOursRejects(req, ours, node).some((h) =>
      /[\u200c\u200d]/.test(domainToUnicode(h))),
  },
];
// Where ours rejects a host that Node accepts: the URL's, its base's, or a blob URL's inner URL's
// (whose failure makes the origin opaque).
function hostsOursRejects(req, ours, node) {
  if (!ours.success && node.success) {
    const hosts = [node.hostname];
    try { if (req.base !== undefined) hosts.push(new URL(req.base).hostname); } catch (e) { /* none */ }
    return hosts;
  }
  if (ours.success && node.success && ours.protocol === 'blob:' && ours.origin === 'null' &&
      node.origin !== 'null' && same(ours, { ...node, origin: 'null' })) {
    try { return [new URL(node.pathname).hostname]; } catch (e) { return []; }
  }
  return [];
}
const dotSegment = /\/(\.|%2e){1,2}(\/|$)/i;

const fields = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
  'pathname', 'search', 'hash'];
function same(a, b, norm = (x) => x) {
  return fields.every((f) => norm(a[f]) === norm(b[f]));
}
function answer(line) {
  const o = JSON.parse(line);
  return o.failure ? { success: false } : { success: true, ...o };
}

(async () => {
  const started = Date.now();
  const [ours, theirs] = await Promise.all([run(tool, []),
    run(process.execPath, [path.join(__dirname, 'node-url.js')])]);
  if (ours.length !== requests.length || theirs.length !== requests.length) {
    console.error(`answer counts differ: ${requests.length} requests, ${ours.length} from ` +
      `varnex-url, ${theirs.length} from node`);
    process.exit(1);
  }
  const forgiven = new Map();
  const failures = [];
  for (let i = 0; i < requests.length; i++) {
    if (ours[i] === theirs[i]) continue;
    const req = JSON.parse(requests[i]);
    const a = answer(ours[i]);
    const b = answer(theirs[i]);
    const e = exceptions.find((x) => x.explains(req, a, b));
    if (e) forgiven.set(e.name, (forgiven.get(e.name) || 0) + 1);
    else failures.push(`${requests[i]}\n  varnex-url: ${ours[i]}\n  node:       ${theirs[i]}`);
  }
  console.log(`${requests.length} requests compared in ${Date.now() - started} ms`);
  for (const [name, n] of forgiven) console.log(`  ${n} differences where Node departs from the Standard: ${name}`);
  if (failures.length) {
    console.log(`${failures.length} unexplained differences; the first ones:`);
    for (const f of failures.slice(0, 40)) console.log(f);
    process.exit(1);
  }
  console.log('no unexplained difference');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
