// Drives a JSON Lines URL answerer end to end: spawns it, writes the corpus to its standard input
// while reading its answers, and times spawn to exit. Best of a few runs.
//   drive.js CORPUS RUNS COMMAND [ARGS...]
// Prints "<lines per second> <answers>".
'use strict';
const fs = require('fs');
const { spawn } = require('child_process');
const corpus = fs.readFileSync(process.argv[2]);
const runs = Number(process.argv[3]);
const [cmd, ...args] = process.argv.slice(4);
const requests = corpus.toString().split('\n').filter((l) => l !== '').length;

function once() {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(cmd, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    let newlines = 0;
    child.stdout.on('data', (c) => {
      for (let i = c.indexOf(10); i !== -1; i = c.indexOf(10, i + 1)) newlines++;
    });
    child.on('error', reject);
    child.on('close', (code) => {
      const s = Number(process.hrtime.bigint() - t0) / 1e9;
      if (code !== 0) reject(new Error(`${cmd} exited with ${code}`));
      else resolve({ rate: requests / s, answers: newlines });
    });
    child.stdin.end(corpus);
  });
}

(async () => {
  let best = { rate: 0, answers: 0 };
  for (let i = 0; i < runs; i++) {
    const r = await once();
    if (r.rate > best.rate) best = r;
  }
  console.log(`${Math.round(best.rate)} ${best.answers}`);
})().catch((e) => { console.error(e.message); process.exit(1); });
