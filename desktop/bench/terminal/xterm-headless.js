// Feeds corpus files into @xterm/headless (120 x 32, 3000 lines of scrollback) in 4096-byte
// chunks of UTF-8, one pass per request: for each line "INDEX" read on standard input it prints
// the seconds of one pass over that file. Answering pass by pass lets the caller alternate the
// engines, so that all of them meet the machine in the same state.
// Usage: node xterm-headless.js MODULE_DIR FILE...
'use strict';
const path = require('path');
const fs = require('fs');
const readline = require('readline');
const { Terminal } = require(path.join(process.argv[2], 'node_modules', '@xterm', 'headless'));

const files = process.argv.slice(3).map((name) => new Uint8Array(fs.readFileSync(name)));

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
  for await (const line of readline.createInterface({ input: process.stdin })) {
    const index = Number(line);
    console.log(index >= 0 && index < files.length ? await feed(files[index]) : -1);
  }
})();
