// The page: takes files from the picker or a drop, hands each to a worker, and shows what came
// back. Every conversion happens in the workers; this thread only keeps the page responsive.
'use strict';

const workerCount = Math.max(1, navigator.hardwareConcurrency || 2);
// A worker whose memory grew for a large file is replaced, so that the memory is given back.
const largeFileBytes = 64 * 1024 * 1024;
// A file the worker can hold several times over: the input, the output, and the decoded sound.
const largestWaveBytes = 512 * 1024 * 1024;
const largestAdpcmBytes = 256 * 1024 * 1024;
// Encoding time per input sample until the first file has been timed on this computer.
let encodeMillisecondsPerSample = 0.0004;

const workerUrl = URL.createObjectURL(new Blob([self.ksmWorkerSource], { type: 'text/javascript' }));
const idleWorkers = [];
let liveWorkers = 0;
const queue = [];
const rows = [];
let nextJobId = 1;
let audioContext = null;
// A context that the browser keeps suspended (no audio device, or sound not allowed) plays nothing
// and never ends the sound: after this long the Play button comes back, with the reason.
const audioStartMilliseconds = 2000;
let playing = null;
let zipUrl = null;

const elements = {
  input: document.getElementById('file-input'),
  dropZone: document.getElementById('drop-zone'),
  results: document.getElementById('results'),
  summary: document.getElementById('summary'),
  downloadAll: document.getElementById('download-all'),
  zipLink: document.getElementById('zip-link'),
  clear: document.getElementById('clear'),
  template: document.getElementById('row-template'),
};

// .wav is compressed and everything else decompressed, as the drop target of the tool does.
function modeFor(name) {
  return /\.wav$/i.test(name) ? 'c' : 'd';
}

function formatBytes(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
}

function formatDuration(seconds) {
  const minutes = Math.floor(seconds / 60);
  const rest = seconds - 60 * minutes;
  return minutes > 0 ? `${minutes} min ${rest.toFixed(1)} s` : `${rest.toFixed(2)} s`;
}

function addRow(file) {
  const element = elements.template.content.firstElementChild.cloneNode(true);
  const row = {
    id: nextJobId++, file, name: file.name, mode: modeFor(file.name), element,
    done: false, result: null, url: null, timer: null,
  };
  element.dataset.file = file.name;
  element.querySelector('.file-name').textContent = file.name;
  element.querySelector('.state').textContent = 'Waiting';
  element.querySelector('.download').hidden = true;
  element.querySelector('.arrow').hidden = true;
  element.querySelector('.listen').hidden = true;
  element.querySelector('.play').addEventListener('click', () => togglePlay(row));
  elements.results.append(element);
  rows.push(row);
  queue.push(row);
}

function addFiles(files) {
  for (const file of files) addRow(file);
  updateSummary();
  pump();
}

function takeWorker() {
  if (idleWorkers.length > 0) return idleWorkers.pop();
  if (liveWorkers >= workerCount) return null;
  liveWorkers++;
  return new Worker(workerUrl);
}

function releaseWorker(worker, replace) {
  if (replace) {
    worker.terminate();
    liveWorkers--;
  } else {
    idleWorkers.push(worker);
  }
}

// Starts as many queued files as there are workers for.
function pump() {
  while (queue.length > 0) {
    const worker = takeWorker();
    if (worker === null) return;
    start(queue.shift(), worker);
  }
}

function start(row, worker) {
  const state = row.element.querySelector('.state');
  const progress = row.element.querySelector('.progress');
  state.textContent = row.mode === 'c' ? 'Compressing…' : 'Decompressing…';
  const started = performance.now();
  if (row.mode === 'c') {
    // The encoder reports nothing until it is done, so the bar follows the expected time.
    const expected = Math.max(50, encodeMillisecondsPerSample * row.file.size / 2);
    row.timer = setInterval(() => {
      progress.value = Math.min(0.95, (performance.now() - started) / expected);
    }, 100);
  } else {
    progress.removeAttribute('value'); // decoding is quick: a bar that only says "busy"
  }
  const done = (result, replace) => {
    clearInterval(row.timer);
    releaseWorker(worker, replace);
    finish(row, result);
    pump();
  };
  worker.onmessage = (event) => {
    const { result } = event.data;
    done(result, row.file.size > largeFileBytes || result.workerBroken === true);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    done({ failed: true, message: `Error: the page could not convert ${row.name}: ${event.message}` }, true);
  };
  // The bytes are read here and handed over: WebKit lets a worker made from a Blob URL read no
  // File when the page is opened from disk. A file too large is refused unread; a failed read
  // leaves the worker to try, and to say so.
  const largest = row.mode === 'c' ? largestWaveBytes : largestAdpcmBytes;
  const reading = row.file.size > largest ? Promise.resolve(null) : row.file.arrayBuffer().catch(() => null);
  reading.then((bytes) => {
    worker.postMessage({
      id: row.id, kind: 'convert', file: row.file, bytes, largest, mode: row.mode, name: row.name,
    }, bytes === null ? [] : [bytes]);
  });
}

function infoItem(list, term, value) {
  const dt = document.createElement('dt');
  dt.textContent = term;
  const dd = document.createElement('dd');
  dd.textContent = value;
  const pair = document.createElement('div');
  pair.append(dt, dd);
  list.append(pair);
}

function finish(row, result) {
  row.done = true;
  row.result = result;
  const element = row.element;
  const progress = element.querySelector('.progress');
  progress.value = 1;
  progress.hidden = true;
  const state = element.querySelector('.state');
  if (result.failed) {
    element.classList.add('failed');
    state.textContent = result.message;
    state.classList.add('message');
    if (result.tooLargeForPage) {
      const note = document.createElement('p');
      note.className = 'note';
      note.textContent = `This page converts files up to ${formatBytes(result.tooLargeForPage)}; ` +
        'use the ksm command-line tool for larger ones.';
      element.append(note);
    }
    updateSummary();
    return;
  }
  if (row.mode === 'c' && result.milliseconds > 200) {
    encodeMillisecondsPerSample = result.milliseconds / (result.dataBytes / (result.bitsPerSample / 8));
  }
  element.classList.add('converted');
  state.textContent = row.mode === 'c' ? 'Compressed' : 'Decompressed';
  const info = element.querySelector('.info');
  const frames = row.mode === 'c'
    ? result.dataBytes / (result.bitsPerSample / 8) / result.channels
    : (result.listening.byteLength - 44) / 2 / result.channels;
  if (row.mode === 'c') {
    infoItem(info, 'Format', `PCM (${result.formatTag}), ${result.bitsPerSample}-bit`);
    infoItem(info, 'Sample rate', `${result.sampleRate} Hz`);
  } else {
    infoItem(info, 'Format', `IMA ADPCM (${result.formatTag}), block 0x${result.blockBytes.toString(16).toUpperCase()}`);
    infoItem(info, 'Sample rate', `${result.sampleRate} Hz (assumed)`);
  }
  infoItem(info, 'Channels', String(result.channels));
  infoItem(info, 'Duration', formatDuration(frames / result.sampleRate));
  infoItem(info, 'Output', formatBytes(result.output.byteLength));
  if (row.mode === 'c') {
    infoItem(info, 'SNR', Number.isFinite(result.snr) ? `${result.snr.toFixed(2)} dB` : 'lossless');
    if (result.sampleRate !== 44100) {
      const note = document.createElement('p');
      note.className = 'note';
      note.textContent = `The source is at ${result.sampleRate} Hz; decoded, it plays at 44100 Hz.`;
      element.append(note);
    }
  }
  const blob = new Blob([result.output], { type: row.mode === 'c' ? 'application/octet-stream' : 'audio/wav' });
  row.url = URL.createObjectURL(blob);
  const link = element.querySelector('.download');
  link.href = row.url;
  link.download = result.outputName;
  link.textContent = result.outputName;
  link.hidden = false;
  element.querySelector('.arrow').hidden = false;
  element.querySelector('.listen').hidden = false;
  const canvas = element.querySelector('.waveform');
  canvas.setAttribute('aria-label', `Waveform of ${result.outputName}`);
  drawWaveform(canvas, result.waveform);
  element.querySelector('.play').disabled = false;
  updateSummary();
}

function drawWaveform(canvas, peaks) {
  const context = canvas.getContext('2d');
  const { width, height } = canvas;
  const style = getComputedStyle(canvas);
  context.clearRect(0, 0, width, height);
  context.fillStyle = style.color;
  const columns = peaks.length / 2;
  for (let column = 0; column < columns; column++) {
    const top = (1 - peaks[2 * column + 1]) * height / 2;
    const bottom = (1 - peaks[2 * column]) * height / 2;
    context.fillRect(column * width / columns, top, Math.max(1, width / columns), Math.max(1, bottom - top));
  }
}

// The waveforms take the colours of the scheme in use, also when it changes.
window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  for (const row of rows) {
    if (row.done && !row.result.failed) drawWaveform(row.element.querySelector('.waveform'), row.result.waveform);
  }
});

// Gives the button back at once: when the audio output never starts, the source never reaches
// its end and sends no "ended".
function stopPlaying() {
  const { row, source } = playing;
  playing = null;
  source.onended = null;
  source.stop();
  row.element.querySelector('.play').textContent = 'Play';
}

// Plays the decoded sound (16-bit PCM after a 44-byte header) at 44100 Hz, as the game will.
function togglePlay(row) {
  const button = row.element.querySelector('.play');
  if (playing !== null) {
    const wasThis = playing.row === row;
    stopPlaying();
    if (wasThis) return;
  }
  audioContext ??= new AudioContext();
  const { listening, channels } = row.result;
  const samples = new Int16Array(listening.buffer, listening.byteOffset + 44,
    Math.floor((listening.byteLength - 44) / 2));
  const frames = Math.floor(samples.length / channels);
  const buffer = audioContext.createBuffer(channels, Math.max(frames, 1), 44100);
  for (let channel = 0; channel < channels; channel++) {
    const data = buffer.getChannelData(channel);
    for (let frame = 0; frame < frames; frame++) data[frame] = samples[frame * channels + channel] / 32768;
  }
  const source = audioContext.createBufferSource();
  source.buffer = buffer;
  source.connect(audioContext.destination);
  source.onended = () => {
    if (playing !== null && playing.source === source) stopPlaying();
  };
  playing = { row, source };
  button.textContent = 'Stop';
  source.start();
  // Each press is a user's gesture, which lets a context the browser held back start.
  audioContext.resume().catch(() => {});
  setTimeout(() => {
    if (playing === null || playing.source !== source || audioContext.state === 'running') return;
    stopPlaying();
    if (row.element.querySelector('.no-sound') !== null) return;
    const note = document.createElement('p');
    note.className = 'note no-sound';
    note.textContent = 'No sound: the browser did not start its audio output.';
    row.element.append(note);
  }, audioStartMilliseconds);
}

function updateSummary() {
  const done = rows.filter((row) => row.done);
  const converted = done.filter((row) => !row.result.failed);
  const failed = done.length - converted.length;
  const waiting = rows.length - done.length;
  let text = rows.length === 0 ? 'No files yet.' : `${converted.length} converted`;
  if (failed > 0) text += `, ${failed} failed`;
  if (waiting > 0) text += `, ${waiting} in progress`;
  if (rows.length > 0) text += '.';
  elements.summary.textContent = text;
  elements.downloadAll.disabled = converted.length === 0 || waiting > 0;
  elements.clear.disabled = rows.length === 0 || waiting > 0;
}

// One ZIP of every converted file, built in a worker. A later file of the same name replaces an
// earlier one, as the tool replaces an existing output.
function downloadAll() {
  const files = new Map();
  for (const row of rows) {
    if (row.done && !row.result.failed) files.set(row.result.outputName, row.result.output);
  }
  const worker = new Worker(workerUrl);
  elements.downloadAll.disabled = true;
  elements.summary.textContent = 'Packing the ZIP…';
  worker.onmessage = (event) => {
    worker.terminate();
    if (event.data.error !== undefined) {
      updateSummary();
      elements.summary.textContent = `The ZIP could not be made (${event.data.error}); ` +
        'download the files one by one.';
      return;
    }
    if (zipUrl !== null) URL.revokeObjectURL(zipUrl);
    zipUrl = URL.createObjectURL(new Blob([event.data.zip], { type: 'application/zip' }));
    elements.zipLink.href = zipUrl;
    elements.zipLink.hidden = false;
    updateSummary();
    elements.zipLink.click();
  };
  // Copies, so that every file stays here for its own link and the player.
  worker.postMessage({
    kind: 'zip',
    files: [...files].map(([name, bytes]) => ({ name, bytes: bytes.slice().buffer })),
  });
}

function clearAll() {
  if (playing !== null) stopPlaying();
  for (const row of rows) if (row.url !== null) URL.revokeObjectURL(row.url);
  rows.length = 0;
  elements.results.replaceChildren();
  elements.zipLink.hidden = true;
  updateSummary();
  elements.input.focus();
}

// One worker starts with the page, so that the first file does not wait for it.
idleWorkers.push(takeWorker());

elements.input.addEventListener('change', () => {
  addFiles([...elements.input.files]);
  elements.input.value = '';
});
elements.downloadAll.addEventListener('click', downloadAll);
elements.clear.addEventListener('click', clearAll);

// The whole window takes a drop, so that a miss by a few pixels does not open the file instead.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  elements.dropZone.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) elements.dropZone.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  elements.dropZone.classList.remove('dragging');
  const files = [...event.dataTransfer.files];
  if (files.length > 0) addFiles(files);
});
