// One way to drive the page in any browser engine, so that the tests say what they check once:
// Chromium through playwright-core, Firefox through puppeteer-core over WebDriver BiDi, WebKitGTK
// through selenium-webdriver and WebKitWebDriver (classic W3C WebDriver). What an engine's driver
// cannot do is in `browser.can`, for the tests to skip or to check another way.
//
//   const browser = await launch('chromium', { workDir });
//   const page = await browser.open(url);
//   await page.pickFiles([{ name, bytes }]);   await page.waitForRows(count);
//   const rows = await page.rows();            const file = await page.download('#download-all');
//   page.problems();  page.requests();         await page.close();  await browser.close();
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const engines = ['chromium', 'firefox', 'webkit'];

// WebKitGTK's own small browser, which WebKitWebDriver starts (libwebkit2gtk-4.1-0).
function miniBrowserPath() {
  return process.env.KSM_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
}

// Where each engine's browser is, from the environment or Debian's packages.
function browserPath(engine) {
  const fromEnvironment = {
    chromium: process.env.KSM_CHROMIUM, firefox: process.env.KSM_FIREFOX, webkit: process.env.KSM_WEBKIT_DRIVER,
  }[engine];
  return fromEnvironment || {
    chromium: '/usr/bin/chromium', firefox: '/usr/bin/firefox-esr', webkit: '/usr/bin/WebKitWebDriver',
  }[engine];
}

function onPath(program) {
  return (process.env.PATH || '').split(path.delimiter)
    .some((folder) => folder !== '' && fs.existsSync(path.join(folder, program)));
}

// What the driver of an engine is missing, or '' when the engine can run.
function missing(engine) {
  const packages = { chromium: 'playwright-core', firefox: 'puppeteer-core', webkit: 'selenium-webdriver' };
  const debian = { chromium: 'chromium', firefox: 'firefox-esr', webkit: 'webkit2gtk-driver' };
  for (const program of engine === 'webkit' ? [browserPath(engine), miniBrowserPath()] : [browserPath(engine)]) {
    if (!fs.existsSync(program)) return `${program} not found (apt-get install ${debian[engine]})`;
  }
  if (engine === 'webkit' && !process.env.DISPLAY && !onPath('xvfb-run')) {
    return 'no display and no xvfb-run (apt-get install xvfb xauth)';
  }
  try {
    require.resolve(packages[engine]);
  } catch {
    return `${packages[engine]} not found (npm ci in web/)`;
  }
  return '';
}

// Runs in the page as soon as it is open: keeps every Blob behind an object URL, so that a
// download can be read back by script where the driver cannot save one, records each activated
// download link, and collects the page's errors and Content-Security-Policy reports.
function watchPage(stopDownloads) {
  if (window.ksmTestWatch !== undefined) return;
  const watch = { blobs: new Map(), downloads: [], problems: [] };
  window.ksmTestWatch = watch;
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (object) => {
    const url = createObjectURL.call(URL, object);
    watch.blobs.set(url, object);
    return url;
  };
  document.addEventListener('click', (event) => {
    const link = event.target.closest && event.target.closest('a[download]');
    if (!link) return;
    watch.downloads.push({ name: link.download, href: link.href });
    if (stopDownloads) event.preventDefault();
  }, true);
  window.addEventListener('error', (event) => watch.problems.push(`page error: ${event.message}`));
  window.addEventListener('unhandledrejection', (event) =>
    watch.problems.push(`unhandled rejection: ${event.reason}`));
  document.addEventListener('securitypolicyviolation', (event) =>
    watch.problems.push(`CSP report: ${event.violatedDirective} blocked ${event.blockedURI}`));
}

// In the page: the bytes of the Blob behind the download that the watch recorded as number
// `index`, as base64.
async function downloadedBlob(index) {
  const { name, href } = window.ksmTestWatch.downloads[index];
  const blob = window.ksmTestWatch.blobs.get(href);
  if (blob === undefined) return { name, missing: href };
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let text = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return { name, base64: btoa(text) };
}

// In the page: makes File objects from base64 and hands them to the picker as a person's pick
// would (input.files, then "change"), or drops them on `dropTarget`.
function placeFiles({ files, dropTarget }) {
  const transfer = new DataTransfer();
  for (const { name, base64 } of files) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let index = 0; index < text.length; index++) bytes[index] = text.charCodeAt(index);
    transfer.items.add(new File([bytes], name, { type: 'application/octet-stream' }));
  }
  if (dropTarget !== undefined) {
    const drop = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
    // WebKit's DragEvent takes no dataTransfer from script.
    if (drop.dataTransfer !== transfer) Object.defineProperty(drop, 'dataTransfer', { value: transfer });
    document.querySelector(dropTarget).dispatchEvent(drop);
    return;
  }
  const input = document.getElementById('file-input');
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

function rowsInPage() {
  return [...document.querySelectorAll('li.file')].map((row) => {
    const link = row.querySelector('a.download');
    const note = row.querySelector('.note');
    const texts = (selector) => [...row.querySelectorAll(selector)].map((element) => element.textContent);
    return {
      file: row.dataset.file,
      classes: [...row.classList],
      state: row.querySelector('.state').textContent,
      note: note === null ? null : note.textContent,
      advice: texts('.advice').join('\n'),
      warnings: texts('.warning'),
      download: link.getAttribute('download'),
      href: link.getAttribute('href'),
      linkHidden: link.hidden || link.offsetParent === null,
    };
  });
}

function finishedRows() {
  return document.querySelectorAll('li.file.converted, li.file.failed').length;
}

function focusedName() {
  const element = document.activeElement;
  return element.id || element.className || element.tagName;
}

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// The engine-neutral page, over an engine's few primitives: evaluate(function, argument),
// click(selector), press(key), screenshot(file, fullPage), setViewport, setColorScheme (where
// can.colorScheme), pickFiles and realDownload (where the driver has its own), pickPaths,
// requests() (null where the engine cannot tell), problems(), close().
function pageOver(engine, primitives) {
  const page = {
    engine,
    evaluate: primitives.evaluate,
    click: primitives.click,
    press: primitives.press,
    setViewport: primitives.setViewport,
    setColorScheme: primitives.setColorScheme,
    pickPaths: primitives.pickPaths,
    close: primitives.close,

    // Waits until `condition(argument)`, run in the page, is true; polls, in every engine alike.
    async waitFor(condition, argument, timeout = 120000) {
      const end = Date.now() + timeout;
      for (;;) {
        if (await primitives.evaluate(condition, argument)) return;
        if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${condition}`);
        await sleep(100);
      }
    },

    async pickFiles(files) {
      if (primitives.pickFiles) return primitives.pickFiles(files);
      return primitives.evaluate(placeFiles, { files: encode(files) });
    },

    async dropFiles(selector, files) {
      return primitives.evaluate(placeFiles, { files: encode(files), dropTarget: selector });
    },

    async waitForRows(count, timeout = 120000) {
      const end = Date.now() + timeout;
      for (;;) {
        const done = await primitives.evaluate(finishedRows);
        if (done === count) return;
        if (Date.now() > end) throw new Error(`timed out after ${timeout} ms: ${done} of ${count} rows finished`);
        await sleep(100);
      }
    },

    rows: () => primitives.evaluate(rowsInPage),
    focus: (selector) => primitives.evaluate((wanted) => document.querySelector(wanted).focus(), selector),
    focused: () => primitives.evaluate(focusedName),
    text: (selector) => primitives.evaluate((wanted) => document.querySelector(wanted).textContent, selector),

    // Activates the control at `selector` and returns the file it downloads: {name, bytes}.
    async download(selector) {
      if (primitives.realDownload) return primitives.realDownload(selector);
      const before = await primitives.evaluate(() => window.ksmTestWatch.downloads.length);
      await primitives.click(selector);
      await page.waitFor((count) => window.ksmTestWatch.downloads.length > count, before, 60000);
      const got = await primitives.evaluate(downloadedBlob, before);
      if (got.base64 === undefined) throw new Error(`no Blob known behind ${got.missing}`);
      return { name: got.name, bytes: Buffer.from(got.base64, 'base64') };
    },

    screenshot: (file, { fullPage = true } = {}) => primitives.screenshot(file, fullPage),

    // Page errors, console errors and Content-Security-Policy reports, as texts.
    async problems() {
      const inPage = await primitives.evaluate(() => window.ksmTestWatch.problems);
      return [...new Set([...primitives.problems(), ...inPage])];
    },

    // Every URL the page and its workers asked for, where the engine can tell; else those the
    // document itself loaded (Resource Timing), with `complete: false`.
    async requests() {
      const seen = primitives.requests();
      if (seen !== null) return { urls: seen, complete: true };
      const urls = await primitives.evaluate(() =>
        [location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)]);
      return { urls, complete: false };
    },
  };
  return page;
}

function encode(files) {
  return files.map(({ name, bytes }) => ({ name, base64: Buffer.from(bytes).toString('base64') }));
}

// Opens `url` in a playwright or puppeteer page, whose calls are alike, and gives the primitives
// the two share. `watchMore(problems)` adds an engine's own listeners before the page loads.
async function openTab(tab, url, watchMore = () => {}) {
  const requests = [];
  const problems = [];
  tab.on('request', (request) => requests.push(request.url()));
  tab.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  tab.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  watchMore(problems);
  await tab.goto(url);
  await tab.evaluate(watchPage, false);
  return {
    evaluate: (fn, argument) => tab.evaluate(fn, argument),
    click: (selector) => tab.click(selector),
    press: (key) => tab.keyboard.press(key),
    screenshot: (file, fullPage) => tab.screenshot({ path: file, fullPage }),
    requests: () => requests,
    problems: () => problems,
    close: () => tab.close(),
  };
}

// ---- Chromium: playwright-core, real downloads, every request seen.

async function launchChromium({ workDir }) {
  const { chromium } = require('playwright-core');
  const profile = fs.mkdtempSync(path.join(workDir, 'profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath('chromium'),
    headless: true,
    acceptDownloads: true,
    viewport: { width: 1000, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const saveDir = fs.mkdtempSync(path.join(workDir, 'downloads-'));
  return {
    engine: 'chromium',
    // Chromium stops a page's downloads after some number of them.
    can: { requests: true, realDownloads: true, colorScheme: true, downloadsPerPage: 8 },
    async open(url) {
      const tab = await context.newPage();
      // Chromium tells a worker's console apart from the page's.
      const watchWorkers = (problems) => tab.on('worker', (worker) => worker.on('console', (message) => {
        if (message.type() === 'error') problems.push(`worker console error: ${message.text()}`);
      }));
      return pageOver('chromium', {
        ...await openTab(tab, url, watchWorkers),
        setViewport: (width, height) => tab.setViewportSize({ width, height }),
        setColorScheme: (colorScheme) => tab.emulateMedia({ colorScheme }),
        pickFiles: (files) => tab.setInputFiles('#file-input', files.map(({ name, bytes }) => ({
          name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes),
        }))),
        pickPaths: (paths) => tab.setInputFiles('#file-input', paths),
        async realDownload(selector) {
          const [file] = await Promise.all([tab.waitForEvent('download'), tab.click(selector)]);
          const saved = path.join(saveDir, `${Date.now()}-${Math.random()}`);
          await file.saveAs(saved);
          return { name: file.suggestedFilename(), bytes: fs.readFileSync(saved) };
        },
      });
    },
    close: () => context.close(),
  };
}

// ---- Firefox: puppeteer-core over WebDriver BiDi, real downloads into a folder of their own.

// Waits for the one download in `folder` to finish (Firefox writes NAME.part, then renames it),
// and takes it out of the folder.
async function takeDownload(folder) {
  const end = Date.now() + 60000;
  let last = '';
  for (;;) {
    const files = fs.readdirSync(folder);
    const sizes = files.map((file) => `${file}:${fs.statSync(path.join(folder, file)).size}`).join('/');
    if (files.length === 1 && !files[0].endsWith('.part') && sizes === last) {
      const file = path.join(folder, files[0]);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return { name: files[0], bytes };
    }
    if (Date.now() > end) throw new Error(`no finished download in ${folder}: ${sizes}`);
    last = sizes;
    await sleep(150);
  }
}

async function launchFirefox({ workDir }) {
  const puppeteer = require('puppeteer-core');
  const firefox = await puppeteer.launch({
    browser: 'firefox',
    executablePath: browserPath('firefox'),
    headless: true,
    defaultViewport: { width: 1000, height: 900 },
    extraPrefsFirefox: {
      // Nothing of the browser's own on the network while the page is watched.
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'app.update.enabled': false,
      'browser.safebrowsing.downloads.remote.enabled': false,
      // The downloads panel would take the keyboard from the page.
      'browser.download.alwaysOpenPanel': false,
    },
  });
  const saveDir = fs.mkdtempSync(path.join(workDir, 'downloads-'));
  const context = await firefox.createBrowserContext({
    downloadBehavior: { policy: 'allow', downloadPath: saveDir },
  });
  return {
    engine: 'firefox',
    can: { requests: true, realDownloads: true, colorScheme: false, downloadsPerPage: Infinity },
    async open(url) {
      const tab = await context.newPage();
      return pageOver('firefox', {
        ...await openTab(tab, url),
        setViewport: (width, height) => tab.setViewport({ width, height }),
        async pickPaths(paths) {
          const input = await tab.$('#file-input');
          await input.uploadFile(...paths);
        },
        async realDownload(selector) {
          await tab.click(selector);
          return takeDownload(saveDir);
        },
      });
    },
    close: () => firefox.close(),
  };
}

// ---- WebKitGTK: selenium-webdriver and WebKitWebDriver driving MiniBrowser, under an X server
// (xvfb-run). Classic WebDriver tells neither the requests nor the console, and saves no
// downloads: the page's own Resource Timing, its error and CSP events, and the Blobs behind the
// links stand in.

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = require('node:net').createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Runs `fn(argument)` in the page through classic WebDriver, which takes a script's text.
function scriptFor(fn) {
  return `const finish = arguments[arguments.length - 1];
const argument = arguments[0];
Promise.resolve().then(() => (${fn})(argument)).then(
  (value) => finish({ value: value === undefined ? null : value }),
  (error) => finish({ error: String((error && error.stack) || error) }));`;
}

async function launchWebkit() {
  if (!process.env.DISPLAY) throw new Error('WebKitGTK needs an X server: run the tests under xvfb-run');
  const { Builder, By, Key } = require('selenium-webdriver');
  const childProcess = require('node:child_process');
  const port = await freePort();
  const server = childProcess.spawn(browserPath('webkit'), [`--port=${port}`], { stdio: 'ignore' });
  let driver;
  for (let attempt = 0; driver === undefined; attempt++) {
    try {
      driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
        browserName: 'MiniBrowser',
        'webkitgtk:browserOptions': { binary: miniBrowserPath(), args: ['--automation'] },
      }).build();
    } catch (error) {
      if (attempt === 50) {
        server.kill();
        throw error;
      }
      await sleep(100);
    }
  }
  await driver.manage().setTimeouts({ script: 300000 });
  await driver.manage().window().setRect({ width: 1000, height: 900 });
  const keys = { Tab: Key.TAB, Enter: Key.ENTER, Space: Key.SPACE, Escape: Key.ESCAPE };
  const evaluate = async (fn, argument) => {
    const answer = await driver.executeAsyncScript(scriptFor(fn), argument === undefined ? null : argument);
    if (answer.error !== undefined) throw new Error(`in the page: ${answer.error}`);
    return answer.value;
  };
  return {
    engine: 'webkit',
    can: { requests: false, realDownloads: false, colorScheme: false, downloadsPerPage: Infinity },
    // One window: a page opened replaces the one before.
    async open(url) {
      await driver.get(url);
      await evaluate(watchPage, true);
      return pageOver('webkit', {
        evaluate,
        click: async (selector) => (await driver.findElement(By.css(selector))).click(),
        press: (key) => driver.actions().sendKeys(keys[key] ?? key).perform(),
        // WebDriver takes the viewport only: for the whole page the window grows to the page's
        // height for the shot.
        async screenshot(file, fullPage) {
          const frame = driver.manage().window();
          const { width, height } = await frame.getRect();
          const pageHeight = await evaluate(() => document.documentElement.scrollHeight);
          const grow = fullPage && pageHeight > height;
          if (grow) await frame.setRect({ width, height: pageHeight + height - await evaluate(() => window.innerHeight) });
          fs.writeFileSync(file, await driver.takeScreenshot(), 'base64');
          if (grow) await frame.setRect({ width, height });
        },
        setViewport: (width, height) => driver.manage().window().setRect({ width, height }),
        async pickPaths(paths) {
          await (await driver.findElement(By.css('#file-input'))).sendKeys(paths.join('\n'));
        },
        requests: () => null,
        problems: () => [],
        close: () => driver.get('about:blank'),
      });
    },
    async close() {
      try {
        await driver.quit();
      } finally {
        server.kill();
      }
    },
  };
}

module.exports = { engines, launch, missing, browserPath };

async function launch(engine, options) {
  switch (engine) {
    case 'chromium': return launchChromium(options);
    case 'firefox': return launchFirefox(options);
    case 'webkit': return launchWebkit(options);
    default: throw new Error(`no driver for the engine ${engine}`);
  }
}
