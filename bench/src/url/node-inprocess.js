// Node's `new URL(input, base)` in-process over the same corpus, best of a few rounds.
//   node-inprocess.js CORPUS [rounds]
// Prints "<urls per second> <requests> <successes>".
'use strict';
const fs = require('fs');
const rounds = Number(process.argv[3] || 5);
const items = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (!line) continue;
  try {
    const o = JSON.parse(line);
    if (typeof o.input !== 'string' || ('base' in o && typeof o.base !== 'string')) continue;
    items.push(o);
  } catch (e) { /* skipped, as url-bench does */ }
}
let best = 0, ok = 0, sink = 0;
for (let r = 0; r < rounds; r++) {
  ok = 0;
  const t0 = process.hrtime.bigint();
  for (const it of items) {
    try {
      const u = it.base === undefined ? new URL(it.input) : new URL(it.input, it.base);
      ok++;
      sink += u.href.length;
    } catch (e) { /* failure */ }
  }
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  best = Math.max(best, items.length / s);
}
console.log(`${Math.round(best)} ${items.length} ${ok}`);
if (sink === 0) process.exit(1);
