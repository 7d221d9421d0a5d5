// web_page.js PAGE_DIR KSM WAVE_FILE ADPCM_FILE [RUNS]: times the page (built by web/build.sh)
// in Debian's chromium against `ksm` on one core, on the same files: the encode of WAVE_FILE and
// the decode of ADPCM_FILE. For the page, the time from picking the file to its finished row
// (a new worker, reading, converting, the decode for listening, SNR and waveform) and the
// conversion call alone inside the worker; for ksm, the whole process pinned to one core with
// taskset. Medians of RUNS (default 5) runs.
// Needs `npm ci` in web/ (playwright-core) and the chromium package.
'use strict';
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require(path.join(__dirname, '..', 'web', 'node_modules', 'playwright-core'));

const [pageDir, tool, waveFile, adpcmFile, runsText] = process.argv.slice(2);
const runs = Number(runsText || 5);
if (!adpcmFile) {
  console.error('usage: node bench/web_page.js PAGE_DIR KSM WAVE_FILE ADPCM_FILE [RUNS]');
  process.exit(2);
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
async function timePage(context, file) {
  const page = await context.newPage();
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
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
  await page.setInputFiles('#file-input', file);
  await page.waitForSelector('li.file.converted', { timeout: 600000 });
  const whole = (Date.now() - started) / 1000;
  const call = await page.evaluate(() => window.ksmBenchCalls[0] / 1000);
  await page.close();
  return { whole, call };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-bench-profile-'));
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KSM_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // The page and the tool take turns, so that both meet the same load on a shared machine.
  const times = { encode: [], encodeCall: [], toolEncode: [], decode: [], decodeCall: [], toolDecode: [] };
  for (let run = 0; run < runs; run++) {
    const encode = await timePage(context, waveFile);
    times.encode.push(encode.whole);
    times.encodeCall.push(encode.call);
    times.toolEncode.push(timeTool('-c', waveFile, folder));
    const decode = await timePage(context, adpcmFile);
    times.decode.push(decode.whole);
    times.decodeCall.push(decode.call);
    times.toolDecode.push(timeTool('-d', adpcmFile, folder));
  }
  await context.close();
  fs.rmSync(profile, { recursive: true });
  fs.rmSync(folder, { recursive: true });
  const m = Object.fromEntries(Object.entries(times).map(([key, values]) => [key, median(values)]));
  const ratio = (value, tool) => `${value.toFixed(2)} (${(value / tool).toFixed(2)}x)`;
  console.log(`medians of ${runs} runs, seconds`);
  console.log('| | page: pick to result | page: conversion call | ksm on one core |');
  console.log('|---|---:|---:|---:|');
  console.log(`| encode ${path.basename(waveFile)} | ${ratio(m.encode, m.toolEncode)} | ${ratio(m.encodeCall, m.toolEncode)} | ${m.toolEncode.toFixed(2)} |`);
  console.log(`| decode ${path.basename(adpcmFile)} | ${ratio(m.decode, m.toolDecode)} | ${ratio(m.decodeCall, m.toolDecode)} | ${m.toolDecode.toFixed(3)} |`);
})();
