// @ts-check
// The page: takes files and folders from the pickers or a drop, hands each to a worker, and shows
// what came back. Every conversion happens in the workers; this thread only keeps the page
// responsive. Arithmetic and words (the functions that return values) are kept apart from
// rendering (the functions that change the document).
'use strict';

/**
 * One picked or dropped file and what became of it.
 * @typedef {object} Row
 * @property {File} file
 * @property {string} folder its folder inside what was picked or dropped, '' or ending in '/'
 * @property {'compress' | 'decompress'} mode
 * @property {boolean} forGame compressed after a preparation for the game
 * @property {Conversion | null} refusal the module's refusal of a file that the browser decoded
 * @property {{ channels: Float32Array[], rate: number } | null} decoded the browser's decoding,
 *   until a worker takes it; `rate` 0 when the browser resampled to 44100 Hz itself
 * @property {'waiting' | 'running' | 'done' | 'cancelled'} status
 * @property {HTMLLIElement} element
 * @property {Conversion | null} result
 * @property {Blob | null} blob the output, for its link and the ZIP
 * @property {string | null} url
 * @property {Worker | null} worker while it converts
 * @property {number} progress from 0 to 1, as the encoder reports it
 */

// The rate at which the game plays every sound.
const gameRate = 44100;
// A context that the browser keeps suspended (no audio device, or sound not allowed) plays nothing
// and never ends the sound: after this long the Play button comes back, with the reason.
const audioStartMilliseconds = 2000;
// A sound goes to the audio output in pieces of this many seconds, each made while the one before
// plays, so that no task on this thread copies a long sound at once.
const playPieceSeconds = 4;
// The size of the pieces in which a large Blob is read on this thread.
const readPieceBytes = 16 * 1024 * 1024;
// A worker whose memory grew for a large file is replaced, so that the memory is given back.
const largeFileBytes = 64 * 1024 * 1024;
// The largest files the page reads: a worker holds the input, the output and the decoded sound.
const largestInputBytes = { compress: 512 * 1024 * 1024, decompress: 256 * 1024 * 1024 };
// The ZIP is written without its 64-bit extension, so no entry or offset may pass 4 GiB.
const zipBytesMax = 0xFFFFFFFF;

const state = {
  workerCount: Math.max(1, navigator.hardwareConcurrency || 2),
  workerUrl: URL.createObjectURL(new Blob([self.ksmWorkerSource], { type: 'text/javascript' })),
  /** @type {Worker[]} */
  idleWorkers: [],
  liveWorkers: 0,
  /** @type {Row[]} */
  queue: [],
  /** @type {Row[]} */
  rows: [],
  /** @type {AudioContext | null} */
  audio: null,
  /** @type {{ row: Row, sources: AudioBufferSourceNode[] } | null} */
  playing: null,
  /** @type {string | null} */
  zipUrl: null,
  packing: false,
  // Every wave that would play wrong in the game is prepared for it.
  prepareAll: false,
};

/** @param {string} id */
function byId(id) {
  const element = document.getElementById(id);
  if (element === null) throw new Error(`the page has no #${id}`);
  return element;
}

const elements = {
  input: /** @type {HTMLInputElement} */ (byId('file-input')),
  folderInput: /** @type {HTMLInputElement} */ (byId('folder-input')),
  dropZone: byId('drop-zone'),
  results: byId('results'),
  summary: byId('summary'),
  overall: /** @type {HTMLProgressElement} */ (byId('overall')),
  downloadAll: /** @type {HTMLButtonElement} */ (byId('download-all')),
  zipLink: /** @type {HTMLAnchorElement} */ (byId('zip-link')),
  cancelAll: /** @type {HTMLButtonElement} */ (byId('cancel-all')),
  prepareAll: /** @type {HTMLInputElement} */ (byId('prepare-all')),
  clear: /** @type {HTMLButtonElement} */ (byId('clear')),
  template: /** @type {HTMLTemplateElement} */ (byId('row-template')),
};

// ---- Words and numbers -------------------------------------------------------------------------

/**
 * .wav is compressed and everything else decompressed, as the drop target of the tool does.
 * @param {string} name
 * @returns {'compress' | 'decompress'}
 */
function modeFor(name) {
  return /\.wav$/i.test(name) ? 'compress' : 'decompress';
}

/** @param {number} bytes */
function formatBytes(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
}

/**
 * m:ss.s, or a dash when the length is unknown (a rate of 0).
 * @param {number} seconds
 */
function formatDuration(seconds) {
  if (!Number.isFinite(seconds)) return '–';
  const tenths = Math.round(seconds * 10);
  const minutes = Math.floor(tenths / 600);
  const rest = (tenths - 600 * minutes) / 10;
  return `${minutes}:${rest.toFixed(1).padStart(4, '0')}`;
}

/**
 * What the game does to a sound at `rate` Hz, or '' when it plays it right.
 * @param {number} rate
 */
function speedConsequence(rate) {
  if (rate === gameRate) return '';
  if (rate === 0) return 'has no sample rate, so its speed in the game is unknown';
  const factor = gameRate / rate;
  const times = Math.round(factor);
  if (factor > 1 && Math.abs(factor - times) < 0.01) {
    return `plays ${times === 2 ? 'twice' : `${times} times`} as fast in the game, and higher`;
  }
  if (factor < 1 && Math.abs(1 / factor - Math.round(1 / factor)) < 0.01) {
    return `plays ${Math.round(1 / factor) === 2 ? 'at half' : `at 1/${Math.round(1 / factor)} of its`} speed in the game, and lower`;
  }
  const percent = Math.round(Math.abs(factor - 1) * 100);
  return `plays ${percent === 0 ? 'slightly' : `${percent}%`} ${factor > 1 ? 'fast' : 'slow'} in the game`;
}

/**
 * The warnings of a compressed file: what will go wrong in the game.
 * @param {Conversion} result
 */
function gameWarnings(result) {
  const warnings = [];
  const speed = speedConsequence(result.sampleRate ?? 0);
  if (speed !== '') {
    warnings.push(`At ${result.sampleRate} Hz, it ${speed}: the game plays every sound at ${gameRate} Hz.`);
  }
  if ((result.channels ?? 0) > 2) {
    warnings.push(`It has ${result.channels} channels, but the game reads every .adx as stereo: ` +
      'it will play as noise.');
  }
  return warnings;
}

/**
 * The sample rate a sound file declares, so that the browser decodes it without resampling; 0
 * when the page does not know where the file says it (MP4).
 * @param {Uint8Array} bytes
 */
function declaredRate(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (/** @type {number} */ at, /** @type {number} */ length) =>
    String.fromCharCode(...bytes.subarray(at, at + length));
  const inRange = (/** @type {number} */ at, /** @type {number} */ length) => at + length <= bytes.length;
  if (!inRange(0, 12)) return 0;
  if ((text(0, 4) === 'RIFF' || text(0, 4) === 'RF64') && text(8, 4) === 'WAVE') {
    for (let at = 12; inRange(at, 8);) {
      const size = view.getUint32(at + 4, true);
      if (text(at, 4) === 'fmt ') return inRange(at + 8, 8) ? view.getUint32(at + 12, true) : 0;
      at += 8 + size + (size % 2);
    }
    return 0;
  }
  if (text(0, 4) === 'fLaC') {
    // STREAMINFO, the first metadata block: 20 bits of rate after 10 bytes of sizes.
    return inRange(8, 13) ? (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4) : 0;
  }
  if (text(0, 4) === 'OggS') {
    const page = text(0, Math.min(bytes.length, 512));
    const vorbis = page.indexOf('\x01vorbis');
    if (vorbis >= 0 && inRange(vorbis + 12, 4)) return view.getUint32(vorbis + 12, true);
    return page.includes('OpusHead') ? 48000 : 0; // Opus always decodes at 48000 Hz
  }
  if (text(0, 4) === 'FORM' && (text(8, 4) === 'AIFF' || text(8, 4) === 'AIFC')) {
    for (let at = 12; inRange(at, 8);) {
      const size = view.getUint32(at + 4);
      if (text(at, 4) === 'COMM' && inRange(at + 16, 10)) {
        // An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
        const exponent = (view.getUint16(at + 16) & 0x7fff) - 16383;
        const mantissa = view.getUint32(at + 18) * 2 ** 32 + view.getUint32(at + 22);
        return Math.round(mantissa * 2 ** (exponent - 63));
      }
      at += 8 + size + (size % 2);
    }
    return 0;
  }
  // MP3: the first frame's header, after an ID3v2 tag whose size is in 7-bit bytes.
  let frame = 0;
  if (text(0, 3) === 'ID3') {
    frame = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
  }
  if (inRange(frame, 4) && bytes[frame] === 0xff && (bytes[frame + 1] & 0xe0) === 0xe0) {
    const version = (bytes[frame + 1] >> 3) & 3;
    const rateIndex = (bytes[frame + 2] >> 2) & 3;
    if (version !== 1 && rateIndex !== 3) {
      return [44100, 48000, 32000][rateIndex] / (version === 3 ? 1 : version === 2 ? 2 : 4);
    }
  }
  return 0;
}

/**
 * Whether preparing for the game makes the file play right: it needs the source's rate.
 * @param {Conversion} result
 */
function preparable(result) {
  return (result.sampleRate ?? 0) > 0 && gameWarnings(result).length > 0;
}

/**
 * @param {number | undefined} from @param {number} to @param {string} unit
 */
function change(from, to, unit) {
  return from === to ? `${to}${unit}` : `${from} → ${to}${unit}`;
}

/**
 * What the preparation for the game did, in words.
 * @param {Row} row
 */
function preparedWords(row) {
  const result = /** @type {Conversion} */ (row.result);
  const done = [];
  if (result.sampleRate === 0) done.push(`resampled to ${gameRate} Hz by your browser`);
  else if (result.sampleRate !== gameRate) done.push(change(result.sampleRate, gameRate, ' Hz'));
  if (result.channels !== result.sampleChannels) done.push(change(result.channels, result.sampleChannels ?? 2, ' channels'));
  if (row.refusal !== null) {
    return [`Decoded by your browser from ${row.refusal.decodableAs}`, ...done].join(', ') + '.';
  }
  if (result.bitsPerSample !== 16) done.push(change(result.bitsPerSample, 16, '-bit'));
  return `Prepared for the game: ${done.join(', ')}.`;
}

/** @param {number} channels */
function channelWords(channels) {
  return channels === 1 ? '1 (mono)' : channels === 2 ? '2 (stereo)' : String(channels);
}

/**
 * The facts a finished row shows, as term and value.
 * @param {Row} row
 * @returns {[string, string][]}
 */
function rowFacts(row) {
  const result = /** @type {Conversion} */ (row.result);
  const channels = result.channels ?? 1;
  const sampleRate = result.sampleRate ?? 0;
  const frames = (result.sampleCount ?? 0) / (result.sampleChannels ?? 1);
  const facts = /** @type {[string, string][]} */ ([]);
  if (row.refusal !== null) {
    facts.push(['Format', `${row.refusal.decodableAs} → 16-bit PCM`]);
    facts.push(['Sample rate', sampleRate === 0 ? `${gameRate} Hz` : change(sampleRate, gameRate, ' Hz')]);
    facts.push(['Channels', channels === result.sampleChannels
      ? channelWords(channels) : `${channels} → ${channelWords(result.sampleChannels ?? 2)}`]);
  } else if (row.forGame) {
    facts.push(['Format', change(result.bitsPerSample, 16, '-bit PCM')]);
    facts.push(['Sample rate', change(sampleRate, gameRate, ' Hz')]);
    facts.push(['Channels', channels === result.sampleChannels
      ? channelWords(channels) : `${channels} → ${channelWords(result.sampleChannels ?? 2)}`]);
  } else if (row.mode === 'compress') {
    facts.push(['Format', `${result.bitsPerSample}-bit PCM`]);
    facts.push(['Sample rate', `${sampleRate} Hz`]);
  } else {
    facts.push(['Format', `IMA ADPCM, ${result.blockBytes}-byte blocks`]);
    facts.push(['Sample rate', `${sampleRate} Hz (assumed)`]);
  }
  if (!row.forGame) facts.push(['Channels', channelWords(channels)]);
  facts.push(['Duration', formatDuration(frames / (row.forGame ? gameRate : sampleRate))]);
  facts.push(['Output', formatBytes(row.blob?.size ?? 0)]);
  if (row.mode === 'compress') {
    facts.push(['SNR', Number.isFinite(result.snr) ? `${result.snr?.toFixed(2)} dB` : 'lossless']);
  }
  return facts;
}

/** @param {Row} row */
function playsWrong(row) {
  return row.status === 'done' && row.result !== null && !row.result.failed &&
    row.mode === 'compress' && !row.forGame && gameWarnings(row.result).length > 0;
}

/**
 * The summary line and the overall progress.
 * @param {Row[]} rows
 */
function batchSummary(rows) {
  const finished = rows.filter((row) => row.status === 'done' || row.status === 'cancelled');
  const converted = finished.filter((row) => row.status === 'done' && !row.result?.failed);
  const failed = finished.filter((row) => row.status === 'done' && row.result?.failed).length;
  const cancelled = finished.length - converted.length - failed;
  const wrong = rows.filter(playsWrong).length;
  const waiting = rows.length - finished.length;
  let text = rows.length === 0 ? 'No files yet.' : `${converted.length} converted`;
  if (failed > 0) text += `, ${failed} failed`;
  if (cancelled > 0) text += `, ${cancelled} cancelled`;
  if (waiting > 0) text += `, ${waiting} in progress`;
  if (wrong > 0) text += `; ${wrong} will play wrong in the game`;
  if (rows.length > 0) text += '.';
  const running = rows.filter((row) => row.status === 'running');
  const progress = finished.length + running.reduce((sum, row) => sum + row.progress, 0);
  return { text, converted: converted.length, waiting, progress };
}

/**
 * Folder and name of each output in the ZIP: the folders are kept, and a name already taken
 * there (ignoring case, as Windows does) gets a number, so that no file replaces another.
 * @param {Row[]} rows converted rows
 * @returns {Map<Row, string>}
 */
function zipEntryNames(rows) {
  const taken = new Set();
  const names = new Map();
  for (const row of rows) {
    const outputName = row.result?.outputName ?? '';
    const dot = outputName.lastIndexOf('.');
    const stem = dot > 0 ? outputName.slice(0, dot) : outputName;
    const extension = dot > 0 ? outputName.slice(dot) : '';
    let name = row.folder + outputName;
    for (let number = 2; taken.has(name.toLowerCase()); number++) {
      name = `${row.folder}${stem} (${number})${extension}`;
    }
    taken.add(name.toLowerCase());
    names.set(row, name);
  }
  return names;
}

/**
 * A ZIP of stored entries as a Blob of parts: the outputs' own Blobs between small headers, so
 * that no output is copied. Null when it would need the 64-bit extension.
 * @param {{ name: string, blob: Blob, crc32: number }[]} entries
 */
function storedZip(entries) {
  const utf8 = new TextEncoder();
  /** @type {BlobPart[]} */
  const parts = [];
  /** @type {Uint8Array<ArrayBuffer>[]} */
  const directory = [];
  let offset = 0;
  // Every entry dated 1980-01-01 00:00, so that the same files give the same ZIP.
  const dosDate = (1 << 5) | 1;
  for (const { name, blob, crc32 } of entries) {
    const nameBytes = utf8.encode(name);
    if (blob.size > zipBytesMax || offset > zipBytesMax) return null;
    const local = new DataView(new ArrayBuffer(30 + nameBytes.length));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true); // version needed: 2.0
    local.setUint16(6, 0x0800, true); // names in UTF-8
    local.setUint16(8, 0, true); // stored
    local.setUint16(10, 0, true);
    local.setUint16(12, dosDate, true);
    local.setUint32(14, crc32, true);
    local.setUint32(18, blob.size, true);
    local.setUint32(22, blob.size, true);
    local.setUint16(26, nameBytes.length, true);
    new Uint8Array(local.buffer).set(nameBytes, 30);
    const central = new DataView(new ArrayBuffer(46 + nameBytes.length));
    central.setUint32(0, 0x02014b50, true);
    central.setUint16(4, 20, true);
    central.setUint16(6, 20, true);
    central.setUint16(8, 0x0800, true);
    central.setUint16(14, dosDate, true);
    central.setUint32(16, crc32, true);
    central.setUint32(20, blob.size, true);
    central.setUint32(24, blob.size, true);
    central.setUint16(28, nameBytes.length, true);
    central.setUint32(42, offset, true);
    new Uint8Array(central.buffer).set(nameBytes, 46);
    parts.push(local, blob);
    directory.push(new Uint8Array(central.buffer));
    offset += local.byteLength + blob.size;
  }
  const directoryBytes = directory.reduce((sum, entry) => sum + entry.length, 0);
  if (offset > zipBytesMax || entries.length > 0xFFFF) return null;
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, directoryBytes, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...directory, end], { type: 'application/zip' });
}

// ---- Rendering ---------------------------------------------------------------------------------

/**
 * @param {HTMLElement} parent @param {string} className @param {string} text
 */
function appendNote(parent, className, text) {
  const note = document.createElement('p');
  note.className = className;
  note.textContent = text;
  parent.append(note);
  return note;
}

/** @param {Row} row @param {string} selector */
function part(row, selector) {
  return /** @type {HTMLElement} */ (row.element.querySelector(selector));
}

/** @param {Row} row */
function renderFailed(row) {
  const result = /** @type {Conversion} */ (row.result);
  row.element.classList.add('failed');
  const stateText = part(row, '.state');
  stateText.textContent = result.message;
  stateText.classList.add('message');
  if (result.tooLargeForPage) {
    appendNote(row.element, 'advice', `This page converts files up to ${formatBytes(result.tooLargeForPage)}; ` +
      'use the ksm command-line tool for larger ones.');
  } else if (result.advice) {
    appendNote(row.element, 'advice', result.advice);
  }
}

/** @param {Row} row */
function renderConverted(row) {
  const result = /** @type {Conversion} */ (row.result);
  row.element.classList.add('converted');
  part(row, '.state').textContent = row.forGame ? 'Prepared for the game and compressed'
    : row.mode === 'compress' ? 'Compressed' : 'Decompressed';
  const info = part(row, '.info');
  for (const [term, value] of rowFacts(row)) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = value;
    const pair = document.createElement('div');
    pair.append(dt, dd);
    info.append(pair);
  }
  if (row.forGame) {
    appendNote(row.element, 'prepared', preparedWords(row));
    if (row.refusal !== null) {
      appendNote(row.element, 'note', `Refused as it is: ${row.refusal.message}`);
    }
  } else if (row.mode === 'compress') {
    const warnings = gameWarnings(result);
    row.element.classList.toggle('warned', warnings.length > 0);
    for (const warning of warnings) appendNote(row.element, 'warning', warning);
    if (preparable(result)) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'prepare';
      button.textContent = `Convert at ${gameRate} Hz for the game`;
      button.addEventListener('click', () => prepare(row));
      row.element.append(button);
    }
  }
  const link = /** @type {HTMLAnchorElement} */ (part(row, '.download'));
  link.href = /** @type {string} */ (row.url);
  link.download = result.outputName ?? '';
  link.textContent = result.outputName ?? '';
  link.hidden = false;
  part(row, '.arrow').hidden = false;
  part(row, '.listen').hidden = false;
  const canvas = /** @type {HTMLCanvasElement} */ (part(row, '.waveform'));
  canvas.setAttribute('aria-label', `Waveform of ${result.outputName}`);
  drawWaveform(canvas, result.waveform ?? new Float32Array(0));
  /** @type {HTMLButtonElement} */ (part(row, '.play')).disabled = false;
}

/** @param {Row} row */
function renderFinished(row) {
  // The cancel button goes: a focus on it moves to the row's link, or to the row itself.
  const hadFocus = row.element.contains(document.activeElement);
  const progress = /** @type {HTMLProgressElement} */ (part(row, '.progress'));
  progress.value = 1;
  progress.hidden = true;
  part(row, '.cancel').hidden = true;
  if (row.status === 'cancelled') {
    row.element.classList.add('cancelled');
    part(row, '.state').textContent = 'Cancelled';
  } else if (row.result?.failed) {
    renderFailed(row);
  } else {
    renderConverted(row);
  }
  if (hadFocus) {
    const link = /** @type {HTMLAnchorElement} */ (part(row, '.download'));
    (link.hidden ? row.element : link).focus();
  }
}

/** @param {HTMLCanvasElement} canvas @param {Float32Array} peaks */
function drawWaveform(canvas, peaks) {
  const context = canvas.getContext('2d');
  if (context === null) return;
  const { width, height } = canvas;
  context.clearRect(0, 0, width, height);
  context.fillStyle = getComputedStyle(canvas).color;
  const columns = peaks.length / 2;
  for (let column = 0; column < columns; column++) {
    const top = (1 - peaks[2 * column + 1]) * height / 2;
    const bottom = (1 - peaks[2 * column]) * height / 2;
    context.fillRect(column * width / columns, top, Math.max(1, width / columns), Math.max(1, bottom - top));
  }
}

function renderSummary() {
  const summary = batchSummary(state.rows);
  elements.summary.textContent = summary.text;
  elements.overall.hidden = summary.waiting === 0;
  elements.overall.max = Math.max(1, state.rows.length);
  elements.overall.value = summary.progress;
  elements.downloadAll.disabled = summary.converted === 0 || summary.waiting > 0;
  elements.cancelAll.hidden = summary.waiting === 0;
  elements.clear.disabled = state.rows.length === 0 || summary.waiting > 0;
}

// ---- Workers and rows --------------------------------------------------------------------------

/**
 * A waiting row's element for `row`.
 * @param {Row} row
 */
function newRowElement(row) {
  row.element = /** @type {HTMLLIElement} */ (elements.template.content.firstElementChild?.cloneNode(true));
  row.element.tabIndex = -1;
  row.element.dataset.file = row.folder + row.file.name;
  part(row, '.file-name').textContent = row.folder + row.file.name;
  part(row, '.state').textContent = 'Waiting';
  part(row, '.download').hidden = true;
  part(row, '.arrow').hidden = true;
  part(row, '.listen').hidden = true;
  part(row, '.play').addEventListener('click', () => togglePlay(row));
  part(row, '.cancel').addEventListener('click', () => cancel(row));
  return row.element;
}

/** @param {File} file @param {string} folder */
function addRow(file, folder) {
  /** @type {Row} */
  const row = {
    file, folder, mode: modeFor(file.name), forGame: false, refusal: null, decoded: null,
    status: 'waiting',
    element: document.createElement('li'), result: null, blob: null, url: null, worker: null, progress: 0,
  };
  elements.results.append(newRowElement(row));
  state.rows.push(row);
  state.queue.push(row);
}

/**
 * Converts a finished wave again, prepared for the game.
 * @param {Row} row
 */
function prepare(row) {
  if (state.playing?.row === row) stopPlaying(row);
  if (row.url !== null) URL.revokeObjectURL(row.url);
  Object.assign(row, { forGame: true, status: 'waiting', result: null, blob: null, url: null, progress: 0 });
  const old = row.element;
  old.replaceWith(newRowElement(row));
  part(row, '.cancel').focus();
  state.queue.push(row);
  renderSummary();
  pump();
}

/** @param {{ file: File, folder: string }[]} files */
function addFiles(files) {
  for (const { file, folder } of files) addRow(file, folder);
  renderSummary();
  pump();
}

function takeWorker() {
  const idle = state.idleWorkers.pop();
  if (idle !== undefined) return idle;
  if (state.liveWorkers >= state.workerCount) return null;
  state.liveWorkers++;
  return new Worker(state.workerUrl);
}

/** @param {Worker} worker @param {boolean} replace */
function releaseWorker(worker, replace) {
  if (replace) {
    worker.terminate();
    state.liveWorkers--;
  } else {
    state.idleWorkers.push(worker);
  }
}

// Starts as many queued files as there are workers for.
function pump() {
  while (state.queue.length > 0) {
    const worker = takeWorker();
    if (worker === null) return;
    start(/** @type {Row} */ (state.queue.shift()), worker);
  }
}

/** @param {Row} row @param {Conversion} result */
function finish(row, result) {
  row.status = 'done';
  row.result = result;
  if (result.failed && result.decodableAs && row.refusal === null) {
    decodeInBrowser(row, result);
    return;
  }
  if (!result.failed && result.outputBlob) {
    row.blob = result.outputBlob;
    row.url = URL.createObjectURL(row.blob);
  }
  renderFinished(row);
  renderSummary();
  if (state.prepareAll && playsWrong(row) && preparable(result)) prepare(row);
}

/**
 * The browser's decoding of `bytes`, by the callbacks that every engine calls; a decoder that
 * never answers (WebKit's, on some damaged files) counts as a failure after a while.
 * @param {BaseAudioContext} context @param {ArrayBuffer} bytes
 * @returns {Promise<AudioBuffer>}
 */
function decodeAudio(context, bytes) {
  const patienceMilliseconds = 10000 + bytes.byteLength / 1000;
  return new Promise((resolve, reject) => {
    setTimeout(() => reject(new Error('the decoder did not answer')), patienceMilliseconds);
    context.decodeAudioData(bytes, resolve, reject)?.catch(reject);
  });
}

/**
 * Decodes a file that the tool refuses but a browser may read (MP3, Ogg, FLAC, float WAV, ...)
 * and queues it to be prepared for the game; the refusal stands when the browser cannot.
 * @param {Row} row @param {Conversion} refusal
 */
async function decodeInBrowser(row, refusal) {
  Object.assign(row, { refusal, status: 'running', result: null });
  part(row, '.state').textContent = 'Decoding with your browser…';
  try {
    const bytes = await row.file.arrayBuffer();
    const rate = declaredRate(new Uint8Array(bytes));
    let context;
    try {
      context = new OfflineAudioContext(1, 1, rate || gameRate);
    } catch {
      context = new OfflineAudioContext(1, 1, gameRate); // a rate this browser cannot decode at
    }
    const audio = await decodeAudio(context, bytes);
    // Copies, which the worker may take: the AudioBuffer keeps its own.
    const channels = Array.from({ length: audio.numberOfChannels },
      (_, channel) => audio.getChannelData(channel).slice());
    row.decoded = { channels, rate: context.sampleRate === rate ? rate : 0 };
  } catch {
    if (row.status !== 'running') return;
    refusal.advice = `Your browser could not decode it either. ${refusal.advice}`;
    row.refusal = null;
    row.status = 'done';
    row.result = refusal;
    renderFinished(row);
    renderSummary();
    return;
  }
  if (row.status !== 'running') return;
  Object.assign(row, { forGame: true, status: 'waiting' });
  part(row, '.state').textContent = 'Waiting';
  state.queue.push(row);
  renderSummary();
  pump();
}

/** @param {Row} row @param {Worker} worker */
async function start(row, worker) {
  row.status = 'running';
  row.worker = worker;
  const progress = /** @type {HTMLProgressElement} */ (part(row, '.progress'));
  part(row, '.state').textContent = row.mode === 'compress' || row.forGame ? 'Compressing…' : 'Decompressing…';
  // Decoding is quick and reports nothing: its bar only says "busy".
  if (row.mode === 'decompress' && !row.forGame) progress.removeAttribute('value');
  /** @param {Conversion} result @param {boolean} replace */
  const done = (result, replace) => {
    row.worker = null;
    releaseWorker(worker, replace);
    if (row.status === 'running') finish(row, result);
    pump();
  };
  worker.onmessage = (event) => {
    if (event.data.progress !== undefined) {
      row.progress = event.data.progress;
      progress.value = row.progress;
      renderSummary();
      return;
    }
    const { result } = event.data;
    done(result, row.file.size > largeFileBytes || result.workerBroken === true);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    done({ failed: true, message: `Error: the page could not convert ${row.file.name}: ${event.message}`, advice: '' }, true);
  };
  if (row.decoded !== null) {
    const { channels, rate } = row.decoded;
    row.decoded = null;
    worker.postMessage({ kind: 'convert', mode: 'decoded', name: row.file.name, channels, rate },
      channels.map((data) => data.buffer));
    return;
  }
  // The page reads the file and hands its bytes over: a worker made from a Blob URL may not
  // read a File in every browser. A file over the page's limits is not read at all.
  const limit = largestInputBytes[row.mode];
  const tooLargeForPage = row.file.size > limit ? limit : 0;
  let bytes = null;
  if (tooLargeForPage === 0) {
    try {
      bytes = await row.file.arrayBuffer();
    } catch {
      bytes = null; // the worker gives the tool's "cannot be opened for reading"
    }
  }
  if (row.status !== 'running') return;
  const mode = row.forGame ? 'prepare' : row.mode;
  const job = { kind: 'convert', mode, name: row.file.name, bytes, tooLargeForPage };
  worker.postMessage(job, bytes === null ? [] : [bytes]);
}

/**
 * Stops one file: a waiting one leaves the queue, a running one's worker ends.
 * @param {Row} row
 */
function cancel(row) {
  if (row.status === 'waiting') {
    state.queue.splice(state.queue.indexOf(row), 1);
  } else if (row.status === 'running') {
    // Without a worker, the browser is decoding it: its answer is then ignored.
    if (row.worker !== null) releaseWorker(row.worker, true);
    row.worker = null;
  } else {
    return;
  }
  row.status = 'cancelled';
  renderFinished(row);
  renderSummary();
  pump();
}

function cancelAll() {
  for (const row of [...state.rows]) cancel(row);
  elements.input.focus();
}

// The waveforms take the colours of the scheme in use, also when it changes.
window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  for (const row of state.rows) {
    if (row.status === 'done' && row.result && !row.result.failed) {
      drawWaveform(/** @type {HTMLCanvasElement} */ (part(row, '.waveform')), row.result.waveform ?? new Float32Array(0));
    }
  }
});

/**
 * The decoded sound as the browser plays it, prepared by a worker of its own; null when it is no
 * longer wanted before it is ready.
 * @param {Row} row @param {() => boolean} wanted
 * @returns {Promise<{ channels: Float32Array<ArrayBuffer>[], mixed: boolean } | null>}
 */
async function preparePlayback(row, wanted) {
  const result = /** @type {Conversion} */ (row.result);
  const samplesBlob = /** @type {Blob} */ (result.samplesBlob);
  const worker = new Worker(state.workerUrl);
  try {
    /** @type {Promise<{ channels: Float32Array<ArrayBuffer>[], mixed: boolean }>} */
    const prepared = new Promise((resolve, reject) => {
      worker.onmessage = (event) => resolve(event.data.playback);
      worker.onerror = (event) => {
        event.preventDefault();
        reject(new Error(event.message));
      };
    });
    // Read here: a worker made from a Blob URL may read no Blob in WebKit when the page is opened
    // from disk. Read in pieces, as one read of a large Blob copies it in one task on this thread.
    worker.postMessage({ kind: 'playback-start', bytes: samplesBlob.size, channels: result.sampleChannels });
    for (let offset = 0; offset < samplesBlob.size; offset += readPieceBytes) {
      const piece = await samplesBlob.slice(offset, offset + readPieceBytes).arrayBuffer();
      if (!wanted()) return null;
      worker.postMessage({ kind: 'playback-piece', bytes: piece }, [piece]);
    }
    worker.postMessage({ kind: 'playback-end' });
    return await prepared;
  } finally {
    worker.terminate();
  }
}

/** @param {Row} row */
function stopPlaying(row) {
  const button = part(row, '.play');
  button.textContent = 'Play';
  if (state.playing?.row === row) {
    const { sources } = state.playing;
    state.playing = null;
    for (const source of sources) source.stop();
  }
}

/**
 * Plays the decoded sound at 44100 Hz, as the game will.
 * @param {Row} row
 */
async function togglePlay(row) {
  const wasThis = state.playing?.row === row;
  if (state.playing !== null) stopPlaying(state.playing.row);
  if (wasThis) return;
  const button = part(row, '.play');
  const playing = { row, sources: /** @type {AudioBufferSourceNode[]} */ ([]) };
  state.playing = playing;
  button.textContent = 'Stop';
  const note = /** @type {HTMLElement | null} */ (row.element.querySelector('.play-note'));
  note?.remove();
  try {
    state.audio ??= new AudioContext();
    const prepared = await preparePlayback(row, () => state.playing === playing);
    if (prepared === null || state.playing !== playing) return;
    const audio = state.audio;
    const frames = Math.max(prepared.channels[0]?.length ?? 0, 1);
    const pieceFrames = playPieceSeconds * gameRate;
    let nextFrame = 0;
    let nextTime = audio.currentTime;
    // Hands the output the piece after the last one, to start the moment that one ends.
    const queuePiece = () => {
      if (state.playing !== playing || nextFrame >= frames) return;
      const count = Math.min(pieceFrames, frames - nextFrame);
      const buffer = audio.createBuffer(prepared.channels.length, count, gameRate);
      prepared.channels.forEach((data, channel) =>
        buffer.copyToChannel(data.subarray(nextFrame, nextFrame + count), channel));
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(audio.destination);
      nextFrame += count;
      const last = nextFrame >= frames;
      source.onended = () => {
        if (state.playing !== playing) return;
        playing.sources = playing.sources.filter((other) => other !== source);
        if (last) stopPlaying(row);
        else queuePiece();
      };
      source.start(nextTime);
      nextTime += count / gameRate;
      playing.sources.push(source);
    };
    // Two pieces ahead: one plays while the next waits.
    queuePiece();
    queuePiece();
    // Each press is a user's gesture, which lets a context the browser held back start.
    audio.resume().catch(() => {});
    setTimeout(() => {
      if (state.playing !== playing || audio.state === 'running') return;
      stopPlaying(row);
      appendNote(row.element, 'note play-note no-sound', 'No sound: the browser did not start its audio output.');
    }, audioStartMilliseconds);
    if (prepared.mixed) {
      appendNote(row.element, 'note play-note', `Playing a stereo mix: browsers play at most 32 channels, and this sound has ${row.result?.channels}.`);
    }
  } catch (error) {
    if (state.playing !== playing) return;
    stopPlaying(row);
    appendNote(row.element, 'note play-note', `This browser could not play the sound (${error}).`);
  }
}

/**
 * One ZIP of every converted file, in the folders they came from.
 */
function downloadAll() {
  if (state.packing) return;
  state.packing = true;
  const converted = state.rows.filter((row) => row.status === 'done' && row.blob !== null);
  const names = zipEntryNames(converted);
  for (const row of converted) {
    const name = /** @type {string} */ (names.get(row));
    const note = /** @type {HTMLElement | null} */ (row.element.querySelector('.zip-note'));
    if (name !== row.folder + row.result?.outputName) {
      (note ?? appendNote(row.element, 'note zip-note', '')).textContent =
        `In the ZIP as ${name}, since an earlier file has the same name.`;
    }
  }
  const zip = storedZip(converted.map((row) => ({
    name: /** @type {string} */ (names.get(row)),
    blob: /** @type {Blob} */ (row.blob),
    crc32: row.result?.outputCrc32 ?? 0,
  })));
  state.packing = false;
  if (zip === null) {
    elements.summary.textContent = 'The ZIP would pass 4 GiB, more than this page writes; ' +
      'download the files one by one.';
    return;
  }
  if (state.zipUrl !== null) URL.revokeObjectURL(state.zipUrl);
  state.zipUrl = URL.createObjectURL(zip);
  elements.zipLink.href = state.zipUrl;
  elements.zipLink.click();
  elements.downloadAll.focus();
}

function clearAll() {
  if (state.playing !== null) stopPlaying(state.playing.row);
  for (const row of state.rows) if (row.url !== null) URL.revokeObjectURL(row.url);
  state.rows.length = 0;
  elements.results.replaceChildren();
  renderSummary();
  elements.input.focus();
}

// ---- Folders -----------------------------------------------------------------------------------

/**
 * The files of dropped items, folders walked, each with the folder it lies in.
 * @param {DataTransfer} transfer
 */
async function droppedFiles(transfer) {
  /** @type {{ file: File, folder: string }[]} */
  const files = [];
  /** @param {FileSystemEntry} entry @param {string} folder */
  const walk = async (entry, folder) => {
    if (entry.isFile) {
      const file = await new Promise((resolve, reject) =>
        /** @type {FileSystemFileEntry} */ (entry).file(resolve, reject));
      files.push({ file, folder });
      return;
    }
    const reader = /** @type {FileSystemDirectoryEntry} */ (entry).createReader();
    const inside = `${folder}${entry.name}/`;
    // A directory reader gives its entries in portions until it gives none.
    for (;;) {
      /** @type {FileSystemEntry[]} */
      const entries = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (entries.length === 0) break;
      for (const child of entries) await walk(child, inside);
    }
  };
  // Entries only when a folder was dropped: some engines give entries for dropped files whose
  // file() never answers.
  const entries = [...transfer.items].map((item) => item.webkitGetAsEntry?.() ?? null);
  if (!entries.some((entry) => entry?.isDirectory)) {
    return [...transfer.files].map((file) => ({ file, folder: '' }));
  }
  for (const entry of entries) if (entry !== null) await walk(entry, '');
  return files;
}

/**
 * A picked folder's files, each with its folder (the picked folder's name first).
 * @param {FileList} list
 */
function pickedFiles(list) {
  return [...list].map((file) => {
    const path = file.webkitRelativePath || file.name;
    return { file, folder: path.slice(0, path.length - file.name.length) };
  });
}

// ---- Start -------------------------------------------------------------------------------------

// One worker starts with the page, so that the first file does not wait for it.
const firstWorker = takeWorker();
if (firstWorker !== null) state.idleWorkers.push(firstWorker);

for (const input of [elements.input, elements.folderInput]) {
  input.addEventListener('change', () => {
    if (input.files !== null) addFiles(pickedFiles(input.files));
    input.value = '';
  });
}
elements.downloadAll.addEventListener('click', downloadAll);
elements.cancelAll.addEventListener('click', cancelAll);
elements.prepareAll.addEventListener('change', () => {
  state.prepareAll = elements.prepareAll.checked;
  if (!state.prepareAll) return;
  for (const row of state.rows) {
    if (playsWrong(row) && row.result !== null && preparable(row.result)) prepare(row);
  }
});
elements.clear.addEventListener('click', clearAll);

// The whole window takes a drop, so that a miss by a few pixels does not open the file instead.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  elements.dropZone.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) elements.dropZone.classList.remove('dragging');
});
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  elements.dropZone.classList.remove('dragging');
  if (event.dataTransfer === null) return;
  const files = await droppedFiles(event.dataTransfer);
  if (files.length > 0) addFiles(files);
});
