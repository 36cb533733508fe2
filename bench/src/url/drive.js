// Drives a JSON Lines URL answerer end to end, once: spawns it, writes the corpus to its standard
// input while reading its answers, and times spawn to exit. bench/url alternates the answerers.
//   drive.js CORPUS COMMAND [ARGS...]
// Prints "<lines per second> <answers>".
'use strict';
const fs = require('fs');
const { spawn } = require('child_process');
const corpus = fs.readFileSync(process.argv[2]);
const [cmd, ...args] = process.argv.slice(3);
const requests = corpus.toString().split('\n').filter((l) => l !== '').length;

const t0 = process.hrtime.bigint();
const child = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'inherit'] });
let newlines = 0;
child.stdout.on('data', (c) => {
  for (let i = c.indexOf(10); i !== -1; i = c.indexOf(10, i + 1)) newlines++;
});
child.on('error', (e) => { console.error(e.message); process.exit(1); });
child.on('close', (code) => {
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  if (code !== 0) { console.error(`${cmd} exited with ${code}`); process.exit(1); }
  console.log(`${Math.round(requests / s)} ${newlines}`);
});
child.stdin.end(corpus);
