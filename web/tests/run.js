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
// Downloads keep names such as 効果音 01.adp only in a UTF-8 locale, as every desktop has.
const utf8 = /utf-?8/i.test(process.env.LC_ALL || process.env.LANG || '');
const environment = {
  ...process.env, KSM_WEB_ENGINE: engine, ...(utf8 ? {} : { LC_ALL: 'C.UTF-8' }),
};
// No run takes this long; one that does waits for a browser that stopped answering.
const longestRun = 10 * 60 * 1000;

// One run of the tests in a process group of its own. Its output is passed on through pipes, and
// when it ends, whatever it left running in its group (a browser's helper processes) is killed:
// a process left holding CTest's pipes would keep the test from ending.
const runTests = () => new Promise((resolve) => {
  const run = childProcess.spawn(command[0], command.slice(1), {
    stdio: ['ignore', 'pipe', 'pipe'], detached: true, env: environment,
  });
  run.stdout.pipe(process.stdout, { end: false });
  run.stderr.pipe(process.stderr, { end: false });
  const killGroup = () => {
    try {
      process.kill(-run.pid, 'SIGKILL');
    } catch {
      // the group has ended already
    }
  };
  const timer = setTimeout(() => {
    console.log(`\nThe ${engine} run still ran after ${longestRun / 60000} minutes: stopped.`);
    killGroup();
  }, longestRun);
  // The pipes end when the last process holding them has; one that left the group is not waited
  // for long.
  let status = 1;
  const finish = () => {
    clearTimeout(timer);
    run.stdout.destroy();
    run.stderr.destroy();
    resolve(status);
  };
  run.on('exit', (code) => {
    status = code ?? 1;
    killGroup();
    setTimeout(finish, 5000).unref();
  });
  run.on('close', finish);
});

(async () => {
  // A browser can stop answering its driver under a heavy load (Firefox did, once in five runs of
  // the whole suite: after one page hung, every later call timed out), which fails every test
  // after it. The engine's run is tried once more before it counts; a fault of the page fails both.
  let status = await runTests();
  if (status !== 0) {
    console.log(`\nThe ${engine} run failed (status ${status}): running it once more.`);
    status = await runTests();
  }
  process.exit(status);
})();
