// The page in a real browser (KSM_WEB_ENGINE: chromium, firefox or webkit, through driver.js),
// opened from disk and from a local server: its downloads against `ksm -c`/`ksm -d` on the same
// inputs, its refusals against the tool's messages, the ZIP, the requests it makes, its errors
// and policy reports, the keyboard, and the page staying responsive while a long file encodes.
// Screenshots of a finished batch go to KSM_WEB_SHOTS/ENGINE/. run.js runs this file per engine.
//
// Environment: KSM_WEB_PAGE (the built page), KSM_TOOL (ksm, its codec library beside it),
// KSM_WEB_SHOTS (where screenshots go), KSM_WEB_ENGINE (default chromium), and where a browser
// is not at Debian's path KSM_CHROMIUM, KSM_FIREFOX, KSM_WEBKIT_DRIVER, KSM_MINIBROWSER.
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launch } = require('./driver');
const { unzipSync } = require('fflate');
const { inputTable, fiveMinuteStereo } = require('./sounds');
const { toolAnswer: toolAnswerIn } = require('./tool_answer');

const pageDir = path.resolve(process.env.KSM_WEB_PAGE || '');
const tool = path.resolve(process.env.KSM_TOOL || '');
const shotsDir = path.resolve(process.env.KSM_WEB_SHOTS || 'web-shots');
const engine = process.env.KSM_WEB_ENGINE || 'chromium';
const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-web-test-'));

const toolAnswer = (name, bytes) => toolAnswerIn(tool, workDir, name, bytes);

// Serves the page's folder on the loopback address and records every path asked for. The page's
// own policy, from its <meta>, also goes out as a report-only header whose reports come back
// here: every engine then tells of a refusal, on the page or in a worker, also where its driver
// shows no console.
function startServer() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.txt': 'text/plain' };
  const policy = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8')
    .match(/http-equiv="Content-Security-Policy" content="([^"]*)"/)[1];
  const reportPath = '/csp-report';
  const asked = [];
  const reports = [];
  const server = http.createServer((request, response) => {
    if (request.method === 'POST' && request.url === reportPath) {
      const body = [];
      request.on('data', (part) => body.push(part));
      request.on('end', () => {
        const report = JSON.parse(Buffer.concat(body).toString('utf8'))['csp-report'];
        reports.push(`${report['violated-directive']} blocked ${report['blocked-uri']}`);
        response.writeHead(204).end();
      });
      return;
    }
    asked.push(request.url);
    const file = path.join(pageDir, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(pageDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Content-Security-Policy-Report-Only': `${policy}; report-uri ${reportPath}`,
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ server, asked, reports, origin: `http://127.0.0.1:${server.address().port}` });
    });
  });
}

// Every row against the tool: a converted file by its download link, a refusal by its text.
async function checkRows(page, table) {
  const rows = await page.rows();
  assert.equal(rows.length, table.length);
  for (const [index, input] of table.entries()) {
    const row = rows[index];
    const expected = toolAnswer(input.name, input.bytes);
    assert.equal(row.file, input.name);
    if (expected.message !== undefined && row.classes.includes('converted')) {
      // A file the tool refuses but the browser decodes is prepared for the game: the row keeps
      // the tool's text.
      assert.equal(row.note, `Refused as it is: ${expected.message}`, input.name);
      continue;
    }
    if (expected.message !== undefined) {
      assert.equal(row.state, expected.message, input.name);
      assert.equal(row.linkHidden, true, input.name);
      continue;
    }
    assert.equal(row.download, expected.outputName, input.name);
    assert.match(row.href, /^blob:/, input.name);
    const got = await page.download(`li.file:nth-of-type(${index + 1}) a.download`);
    assert.equal(got.name, expected.outputName, input.name);
    assert.ok(got.bytes.equals(expected.bytes), `${input.name}: the bytes differ from ksm's`);
  }
}

describe(`the page in ${engine}`, { concurrency: false }, () => {
  let browser;
  let served;

  before(async () => {
    assert.ok(fs.existsSync(path.join(pageDir, 'index.html')), `no page in ${pageDir}`);
    assert.ok(fs.existsSync(tool), `no ksm at ${tool}`);
    fs.mkdirSync(path.join(shotsDir, engine), { recursive: true });
    browser = await launch(engine, { workDir });
    served = await startServer();
  });

  after(async () => {
    await browser?.close();
    served?.server.close();
    fs.rmSync(workDir, { recursive: true, force: true });
  });

  const table = inputTable();
  const openings = {
    'from disk (file://)': () => pathToFileURL(path.join(pageDir, 'index.html')).href,
    'from a local server': () => `${served.origin}/index.html`,
  };
  const fromDisk = openings['from disk (file://)'];
  const shot = (name) => path.join(shotsDir, engine, `${name}.png`);

  for (const [where, address] of Object.entries(openings)) {
    it(`converts every input as ksm does, opened ${where}`, async () => {
      // An engine may let one page start only so many downloads, so the table goes through the
      // page in batches, each in a page of its own.
      const perPage = browser.can.downloadsPerPage;
      for (let first = 0; first < table.length; first += perPage) {
        const batch = table.slice(first, first + perPage);
        const page = await browser.open(address());
        await page.pickFiles(batch);
        await page.waitForRows(batch.length);
        await checkRows(page, batch);
        assert.deepEqual(await page.problems(), []);
        assert.deepEqual(served.reports, []);

        // The page's own files, the workers' Blob URLs, the downloads' Blob URLs and data: URLs,
        // which never leave the browser: nothing else.
        const own = new URL('.', address()).href;
        const { urls } = await page.requests();
        const foreign = urls.filter((url) => !url.startsWith(own) && !/^(blob|data):/.test(url));
        assert.deepEqual(foreign, []);
        await page.close();
      }
    });
  }

  it('offers every converted file in one ZIP, under the names the tool gives', async () => {
    const page = await browser.open(fromDisk());
    await page.pickFiles(table);
    await page.waitForRows(table.length);
    const zip = await page.download('#download-all');
    assert.equal(zip.name, 'ksm-converted.zip');
    const entries = unzipSync(new Uint8Array(zip.bytes));
    const expected = table.map((input) => toolAnswer(input.name, input.bytes))
      .filter((answer) => answer.message === undefined);
    // Besides the tool's outputs, the float wave that the browser decodes, prepared for the game.
    const prepared = ['float.adp'];
    assert.deepEqual(Object.keys(entries).sort(),
      [...expected.map((answer) => answer.outputName), ...prepared].sort());
    for (const answer of expected) {
      assert.ok(Buffer.from(entries[answer.outputName]).equals(answer.bytes), answer.outputName);
    }
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  it('fits any width, in light and dark, and leaves screenshots of a batch', async () => {
    const page = await browser.open(fromDisk());
    const pick = (name) => table.find((input) => input.name === name);
    const gameFile = (name, source) => ({ name, bytes: toolAnswer(source.name, source.bytes).bytes });
    const speech = pick('speech mono 16-bit 22050.wav');
    const music = pick('music stereo 16-bit.wav');
    const batch = [speech, music, gameFile('speech from the game.adp', speech),
      gameFile('music from the game.adx', music), pick('not a wave.wav'), pick('float.wav')];
    await page.pickFiles(batch);
    await page.waitForRows(batch.length);
    await page.screenshot(shot('page-light'));
    if (browser.can.colorScheme) {
      await page.setColorScheme('dark');
      await page.screenshot(shot('page-dark'));
      await page.setColorScheme('light');
    }
    await page.setViewport(360, 800);
    await page.screenshot(shot('page-narrow'));
    // The waveform of every converted file is drawn at this width too (WebKit's screenshot of a
    // resized window leaves canvases out, so the pixels are read from the canvases themselves).
    const drawn = await page.evaluate(() => [...document.querySelectorAll('canvas.waveform')]
      .filter((canvas) => canvas.getBoundingClientRect().width > 0)
      .map((canvas) => {
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        return pixels.some((value, index) => index % 4 === 3 && value !== 0);
      }));
    assert.deepStrictEqual(drawn, [true, true, true, true, true]);
    // MiniBrowser's window is never narrower than 447 pixels: WebKit checks that width.
    const { overflow, width } = await page.evaluate(() => ({
      overflow: document.documentElement.scrollWidth - window.innerWidth, width: window.innerWidth,
    }));
    assert.ok(width <= 447, `the window is ${width} pixels wide`);
    assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than a ${width}-pixel window`);
    await page.close();
  });

  it('refuses any request beyond its own files (Content-Security-Policy)', async () => {
    const page = await browser.open(`${served.origin}/index.html`);
    const before = served.asked.length;
    const outcome = await page.evaluate(async (target) => {
      const tries = {
        fetch: () => fetch(target),
        image: () => new Promise((resolve, reject) => {
          const image = new Image();
          image.onload = resolve;
          image.onerror = reject;
          image.src = target;
        }),
        script: () => new Promise((resolve, reject) => {
          const script = document.createElement('script');
          script.onload = resolve;
          script.onerror = reject;
          script.src = target;
          document.head.append(script);
        }),
      };
      const results = {};
      for (const [kind, attempt] of Object.entries(tries)) {
        results[kind] = await attempt().then(() => 'loaded', () => 'refused');
      }
      return results;
    }, 'https://example.invalid/probe');
    assert.deepEqual(outcome, { fetch: 'refused', image: 'refused', script: 'refused' });
    const sameServer = await page.evaluate((target) =>
      fetch(target).then(() => 'loaded', () => 'refused'), `${served.origin}/probe`);
    assert.equal(sameServer, 'refused');
    assert.deepEqual(served.asked.slice(before), []);
    // The refusals came back as reports: the check for none elsewhere is not void.
    const deadline = Date.now() + 10000;
    while (served.reports.length < 4 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok(served.reports.some((report) => report.includes('example.invalid')), served.reports.join('\n'));
    await page.close();
  });

  it('takes the keyboard: Tab reaches the picker, the links and the buttons', async () => {
    const page = await browser.open(fromDisk());
    await page.press('Tab');
    assert.equal(await page.focused(), 'file-input');
    await page.pickFiles(table.slice(0, 1));
    await page.waitForRows(1);
    const reached = [];
    for (let step = 0; step < 6; step++) {
      await page.press('Tab');
      reached.push(await page.focused());
    }
    for (const wanted of ['download-all', 'clear', 'download', 'play']) {
      assert.ok(reached.includes(wanted), `Tab never reached ${wanted}: ${reached.join(', ')}`);
    }
    await page.close();
  });

  it('takes files dropped on it, and plays a decoded sound from the keyboard', async () => {
    const page = await browser.open(fromDisk());
    const dropped = ['music stereo 16-bit.wav', 'voice.adp', 'not a wave.wav']
      .map((name) => table.find((input) => input.name === name));
    await page.dropFiles('#drop-zone', dropped);
    await page.waitForRows(dropped.length);
    await checkRows(page, dropped);

    const play = 'li.file button.play';
    await page.focus(play);
    await page.press('Enter');
    assert.equal(await page.text(play), 'Stop');
    await page.press('Enter');
    assert.equal(await page.text(play), 'Play');
    // Left alone, the button comes back when the two seconds of music end, or, where the engine
    // starts no audio output, with a note that says so: it never stays on "Stop".
    await page.press('Enter');
    assert.equal(await page.text(play), 'Stop');
    await page.waitFor((selector) => document.querySelector(selector).textContent === 'Play', play, 30000);
    const noSound = await page.evaluate(() => document.querySelector('li.file .no-sound')?.textContent ?? null);
    assert.ok(noSound === null || noSound === 'No sound: the browser did not start its audio output.', noSound);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  it('tells the size limit instead of loading a file too large for it', async () => {
    const page = await browser.open(fromDisk());
    const huge = path.join(workDir, 'huge.wav');
    fs.closeSync(fs.openSync(huge, 'w'));
    fs.truncateSync(huge, 600 * 1024 * 1024); // sparse: nothing is written
    await page.pickPaths([huge]);
    await page.waitForRows(1);
    const [row] = await page.rows();
    assert.equal(row.state, 'Error: Not enough memory for file huge.wav');
    assert.match(row.advice, /up to 512\.0 MiB/);
    await page.close();
  });

  it('stays responsive while a five-minute stereo file encodes, and encodes it as ksm does', async () => {
    const page = await browser.open(fromDisk());
    const input = { name: 'five minutes.wav', bytes: fiveMinuteStereo() };
    const file = path.join(workDir, input.name);
    fs.writeFileSync(file, input.bytes);
    await page.pickPaths([file]);
    const state = 'li.file .state';
    await page.waitFor((selector) => document.querySelector(selector).textContent === 'Compressing…', state);
    // A click handled, and the page's own timers running, while the worker encodes.
    await page.click('#help summary');
    assert.equal(await page.evaluate(() => document.getElementById('help').open), true);
    await page.waitFor(() => document.querySelector('li.file .progress').value > 0);
    assert.equal(await page.text(state), 'Compressing…',
      'the encoding ended before the page answered: make the file longer or the check is void');
    await page.waitForRows(1, 300000);
    await checkRows(page, [input]);
    await page.close();
  });
});
