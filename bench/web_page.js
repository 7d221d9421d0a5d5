// web_page.js PAGE_DIR KSM WAVE_FILE ADPCM_FILE [RUNS] [ENGINE]: times the page (built by
// web/build.sh) in a browser engine (chromium, firefox or webkit; chromium by default) against
// `ksm` on one core, on the same files: the encode of WAVE_FILE and the decode of ADPCM_FILE. For
// the page, the time from picking the file to its finished row (a new worker, reading,
// converting, the decode for listening, SNR and waveform) and the conversion call alone inside
// the worker; for ksm, the whole process pinned to one core with taskset. Medians of RUNS
// (default 5) runs. The engines are driven as the page's tests drive them (web/tests/driver.js):
// it needs `npm ci` in web/ and the engine's packages; WebKit runs under xvfb-run when no display
// is set.
'use strict';
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { engines, launch, missing } = require(path.join(__dirname, '..', 'web', 'tests', 'driver'));

const [pageDir, tool, waveFile, adpcmFile, runsText, engine = 'chromium'] = process.argv.slice(2);
const runs = Number(runsText || 5);
if (!adpcmFile || !engines.includes(engine)) {
  console.error(`usage: node bench/web_page.js PAGE_DIR KSM WAVE_FILE ADPCM_FILE [RUNS] [${engines.join('|')}]`);
  process.exit(2);
}
if (missing(engine) !== '') {
  console.error(missing(engine));
  process.exit(1);
}
if (engine === 'webkit' && !process.env.DISPLAY) {
  const xvfb = childProcess.spawnSync('xvfb-run', ['--auto-servernum', process.execPath, ...process.argv.slice(1)],
    { stdio: 'inherit' });
  process.exit(xvfb.status ?? 1);
}

// Seconds of one `ksm` run on a fresh copy of `file` in `folder`, pinned to one core. Fresh,
// since the output of one mode has the name of the other's input: `-d` of the `.adx` writes over
// the copied WAVE, and a WAVE that was decoded from ADPCM encodes in about two thirds of the time.
function timeTool(mode, file, folder) {
  const copy = path.join(folder, path.basename(file));
  fs.copyFileSync(file, copy);
  const started = process.hrtime.bigint();
  const result = childProcess.spawnSync('taskset', ['-c', '0', tool, mode, copy], { stdio: 'ignore' });
  if (result.status !== 0) throw new Error(`ksm ${mode} ${file} failed`);
  return Number(process.hrtime.bigint() - started) / 1e9;
}

// Seconds of one conversion in a new page (so a new worker): from picking the file to its
// finished row, and the conversion call alone as the worker measured it.
async function timePage(browser, file) {
  const page = await browser.open(pathToFileURL(path.join(pageDir, 'index.html')).href);
  await page.evaluate(() => {
    const original = Worker.prototype.postMessage;
    window.ksmBenchCalls = [];
    Worker.prototype.postMessage = function postMessage(...args) {
      if (!this.ksmBenchListening) {
        this.ksmBenchListening = true;
        this.addEventListener('message', (event) => {
          if (event.data.result) window.ksmBenchCalls.push(event.data.result.milliseconds);
        });
      }
      return original.apply(this, args);
    };
  });
  const started = Date.now();
  await page.pickPaths([file]);
  await page.waitForRows(1, 600000);
  const whole = (Date.now() - started) / 1000;
  const [row] = await page.rows();
  if (!row.classes.includes('converted')) throw new Error(`the page did not convert ${file}: ${row.state}`);
  const call = await page.evaluate(() => window.ksmBenchCalls[0] / 1000);
  await page.close();
  return { whole, call };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-bench-'));
  const folder = fs.mkdtempSync(path.join(workDir, 'tool-'));
  const browser = await launch(engine, { workDir });
  // The page and the tool take turns, so that both meet the same load on a shared machine.
  const times = { encode: [], encodeCall: [], toolEncode: [], decode: [], decodeCall: [], toolDecode: [] };
  for (let run = 0; run < runs; run++) {
    const encode = await timePage(browser, waveFile);
    times.encode.push(encode.whole);
    times.encodeCall.push(encode.call);
    times.toolEncode.push(timeTool('-c', waveFile, folder));
    const decode = await timePage(browser, adpcmFile);
    times.decode.push(decode.whole);
    times.decodeCall.push(decode.call);
    times.toolDecode.push(timeTool('-d', adpcmFile, folder));
  }
  await browser.close();
  fs.rmSync(workDir, { recursive: true, force: true });
  const m = Object.fromEntries(Object.entries(times).map(([key, values]) => [key, median(values)]));
  const ratio = (value, tool) => `${value.toFixed(2)} (${(value / tool).toFixed(2)}x)`;
  console.log(`${engine}, medians of ${runs} runs, seconds`);
  console.log('| | page: pick to result | page: conversion call | ksm on one core |');
  console.log('|---|---:|---:|---:|');
  console.log(`| encode ${path.basename(waveFile)} | ${ratio(m.encode, m.toolEncode)} | ${ratio(m.encodeCall, m.toolEncode)} | ${m.toolEncode.toFixed(2)} |`);
  console.log(`| decode ${path.basename(adpcmFile)} | ${ratio(m.decode, m.toolDecode)} | ${ratio(m.decodeCall, m.toolDecode)} | ${m.toolDecode.toFixed(3)} |`);
})();
