// run.js ENGINE: the page's browser tests in one engine (chromium, firefox or webkit), as CTest
// runs them. Exits 77 with the reason when the engine's browser, driver or X server is missing;
// WebKitGTK runs under xvfb-run when no display is set. A failed run is tried once more.
'use strict';
const childProcess = require('node:child_process');
const { engines, missing } = require('./driver');

const engine = process.argv[2];
if (!engines.includes(engine)) {
  console.error(`usage: node run.js ${engines.join('|')}`);
  process.exit(2);
}
const reason = missing(engine);
if (reason !== '') {
  console.log(`skipped: ${reason}`);
  process.exit(77);
}
const tests = [process.execPath, '--test', __dirname];
const command = engine === 'webkit' && !process.env.DISPLAY
  ? ['xvfb-run', '--auto-servernum', '--server-args=-screen 0 1280x4096x24', ...tests]
  : tests;
const runTests = () => childProcess.spawnSync(command[0], command.slice(1), {
  stdio: 'inherit', env: { ...process.env, KSM_WEB_ENGINE: engine },
}).status ?? 1;
// A browser can stop answering its driver under a heavy load (Firefox did, once in five runs of
// the whole suite: after one page hung, every later call timed out), which fails every test after
// it. The engine's run is tried once more before it counts; a fault of the page fails both runs.
let status = runTests();
if (status !== 0) {
  console.log(`\nThe ${engine} run failed (status ${status}): running it once more.`);
  status = runTests();
}
process.exit(status);
