// What `ksm` does with one file, to compare the page with.
'use strict';
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// What `ksm` at `tool` does with the file in a folder of its own under `workDir`: the output's
// name and bytes, or the "Error:" line it printed.
function toolAnswer(tool, workDir, name, bytes) {
  const folder = fs.mkdtempSync(path.join(workDir, 'tool-'));
  try {
    fs.writeFileSync(path.join(folder, name), bytes);
  } catch {
    // A name longer than the file system takes: the tool refuses it before opening anything.
  }
  const mode = /\.wav$/i.test(name) ? '-c' : '-d';
  const run = childProcess.spawnSync(tool, [mode, name], { cwd: folder, stdio: ['ignore', 'pipe', 'pipe'] });
  const stdout = run.stdout.toString('utf8');
  if (run.status !== 0) {
    const line = stdout.split('\n').find((text) => text.startsWith('Error:'));
    return { message: line };
  }
  const outputName = fs.readdirSync(folder).find((file) => file !== name);
  return { outputName, bytes: fs.readFileSync(path.join(folder, outputName)) };
}

module.exports = { toolAnswer };
