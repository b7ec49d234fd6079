// Feeds corpus files into @xterm/headless (120 x 32, 3000 lines of scrollback) in 4096-byte
// chunks of UTF-8 and prints, per file, "index seconds" for the best of the given passes.
// Usage: node xterm-headless.js MODULE_DIR PASSES FILE...
'use strict';
const path = require('path');
const fs = require('fs');
const { Terminal } = require(path.join(process.argv[2], 'node_modules', '@xterm', 'headless'));

const passes = Number(process.argv[3]);
const files = process.argv.slice(4);

function feed(bytes) {
  return new Promise((resolve) => {
    const term = new Terminal({ cols: 120, rows: 32, scrollback: 3000, allowProposedApi: true });
    const start = process.hrtime.bigint();
    for (let at = 0; at < bytes.length; at += 4096)
      term.write(bytes.subarray(at, Math.min(at + 4096, bytes.length)));
    term.write('', () => {
      const seconds = Number(process.hrtime.bigint() - start) / 1e9;
      term.dispose();
      resolve(seconds);
    });
  });
}

(async () => {
  for (let i = 0; i < files.length; ++i) {
    const bytes = new Uint8Array(fs.readFileSync(files[i]));
    let best = Infinity;
    for (let p = 0; p < passes; ++p)
      best = Math.min(best, await feed(bytes));
    console.log(`${i} ${best}`);
  }
})();
