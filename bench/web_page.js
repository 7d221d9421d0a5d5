// web_page.js PAGE_DIR KSM WAVE_FILE ADPCM_FILE [RUNS]: times the page (built by web/build.sh)
// in Debian's chromium against `ksm` on one core, on the same files: the encode of WAVE_FILE and
// the decode of ADPCM_FILE. For the page, the time from picking the file to its finished row
// (reading, converting, the decode for listening, SNR and waveform) and the conversion call
// alone inside the worker; for ksm, the whole process pinned to one core with taskset.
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

const mean = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

function timeTool(mode, file) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-bench-'));
  const copy = path.join(folder, path.basename(file));
  fs.copyFileSync(file, copy);
  const seconds = [];
  for (let run = 0; run < runs; run++) {
    const started = process.hrtime.bigint();
    const result = childProcess.spawnSync('taskset', ['-c', '0', tool, mode, copy], { stdio: 'ignore' });
    seconds.push(Number(process.hrtime.bigint() - started) / 1e9);
    if (result.status !== 0) throw new Error(`ksm ${mode} ${file} failed`);
  }
  fs.rmSync(folder, { recursive: true });
  return mean(seconds);
}

async function timePage(context, file) {
  const whole = [];
  const call = [];
  for (let run = 0; run < runs; run++) {
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
    // The worker's own measure of the conversion call, from the message it posts.
    await page.evaluate(() => {
      const original = Worker.prototype.postMessage;
      window.ksmBenchCalls = [];
      const listen = (worker) => worker.addEventListener('message', (event) => {
        if (event.data.result) window.ksmBenchCalls.push(event.data.result.milliseconds);
      });
      Worker.prototype.postMessage = function postMessage(...args) {
        if (!this.ksmBenchListening) {
          this.ksmBenchListening = true;
          listen(this);
        }
        return original.apply(this, args);
      };
    });
    const started = Date.now();
    await page.setInputFiles('#file-input', file);
    await page.waitForSelector('li.file.converted', { timeout: 600000 });
    whole.push((Date.now() - started) / 1000);
    call.push(await page.evaluate(() => window.ksmBenchCalls[0] / 1000));
    await page.close();
  }
  return { whole: mean(whole), call: mean(call) };
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-bench-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KSM_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const encode = await timePage(context, waveFile);
  const decode = await timePage(context, adpcmFile);
  await context.close();
  fs.rmSync(profile, { recursive: true });
  const toolEncode = timeTool('-c', waveFile);
  const toolDecode = timeTool('-d', adpcmFile);
  const ratio = (page) => (page / toolEncode).toFixed(2);
  console.log(`means of ${runs} runs, seconds`);
  console.log('| | page: pick to result | page: conversion call | ksm on one core |');
  console.log('|---|---:|---:|---:|');
  console.log(`| encode ${path.basename(waveFile)} | ${encode.whole.toFixed(2)} (${ratio(encode.whole)}x) | ${encode.call.toFixed(2)} (${ratio(encode.call)}x) | ${toolEncode.toFixed(2)} |`);
  console.log(`| decode ${path.basename(adpcmFile)} | ${decode.whole.toFixed(3)} | ${decode.call.toFixed(3)} | ${toolDecode.toFixed(3)} |`);
})();
