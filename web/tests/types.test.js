// The page's scripts against their types (`// @ts-check` in each): the page's script with the
// DOM's types, the worker's with a worker's, both with the types they share (page/types.d.ts).
'use strict';
const { it } = require('node:test');
const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const path = require('node:path');

const web = path.join(__dirname, '..');
const tsc = path.join(web, 'node_modules', 'typescript', 'bin', 'tsc');

for (const project of ['tsconfig.page.json', 'tsconfig.worker.json']) {
  it(`type-checks ${project}`, () => {
    const run = childProcess.spawnSync(process.execPath, [tsc, '--noEmit', '-p', path.join(web, project)],
      { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stdout + run.stderr);
  });
}
