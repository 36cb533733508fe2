// Node's `new URL(input, base)` in-process over the same corpus: one untimed pass warms the
// compiler, then three passes are timed; bench/url alternates processes.
//   node-inprocess.js CORPUS
// Prints "<urls per second> <requests> <successes>", the rate the median of the timed passes.
'use strict';
const fs = require('fs');
const items = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (!line) continue;
  try {
    const o = JSON.parse(line);
    if (typeof o.input !== 'string' || ('base' in o && typeof o.base !== 'string')) continue;
    items.push(o);
  } catch (e) { /* skipped, as url-bench does */ }
}
const rates = [];
let ok = 0, sink = 0;
for (let pass = 0; pass < 4; pass++) {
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
  if (pass > 0) rates.push(items.length / s);
}
rates.sort((a, b) => a - b);
console.log(`${Math.round(rates[1])} ${items.length} ${ok}`);
if (sink === 0) process.exit(1);
