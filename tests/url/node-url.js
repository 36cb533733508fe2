#!/usr/bin/env node
// The reference side of the differential test and the benchmark: speaks varnex-url's JSON Lines
// contract with Node's own URL.
'use strict';

const decoder = new TextDecoder('utf-8', { fatal: false });
let carry = '';
let out = [];
let outSize = 0;

function flush() {
  if (out.length) {
    process.stdout.write(out.join(''));
    out = [];
    outSize = 0;
  }
}

function answer(line) {
  if (line.endsWith('\r')) line = line.slice(0, -1);
  if (line === '') return;
  let s;
  try {
    const o = JSON.parse(line);
    if (o === null || typeof o !== 'object' || Array.isArray(o)) throw 0;
    if (typeof o.input !== 'string') throw 0;
    if ('base' in o && typeof o.base !== 'string') throw 0;
    const u = 'base' in o ? new URL(o.input, o.base) : new URL(o.input);
    s = JSON.stringify({
      href: u.href, origin: u.origin, protocol: u.protocol, username: u.username,
      password: u.password, host: u.host, hostname: u.hostname, port: u.port,
      pathname: u.pathname, search: u.search, hash: u.hash,
    });
  } catch (e) {
    s = '{"failure":true}';
  }
  out.push(s, '\n');
  outSize += s.length;
}

process.stdin.on('data', (chunk) => {
  const text = carry + decoder.decode(chunk, { stream: true });
  const lines = text.split('\n');
  carry = lines.pop();
  for (const line of lines) answer(line);
  flush();
});
process.stdin.on('end', () => {
  const rest = carry + decoder.decode();
  if (rest !== '') answer(rest);
  flush();
});
