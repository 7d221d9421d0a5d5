// @ts-check
// The page's worker: converts one file at a time with the WebAssembly module, and prepares a
// decoded sound for playing. The build puts the module's factory (createKsmModule) before this
// code in one script, from which the page makes its workers through a Blob URL: a page opened
// from disk may not start a worker from a file.
'use strict';

const waveformColumns = 480;
// The most channels the browsers' audio output takes; more are mixed to stereo to play.
const playableChannelsMax = 32;

// The module's requests and early faults (PageTask and PageFault in page_module.cpp).
const Task = Object.freeze({ compress: 1, decompress: 2, prepare: 3 });
const PageFault = Object.freeze({ cannotRead: 1, outOfMemory: 2 });

// Byte offsets of the fields of the module's result record (PageResult, which pins them).
const resultLayout = Object.freeze({
  failed: 0,
  message: 4,
  advice: 8,
  outputName: 12,
  output: 16,
  outputBytes: 20,
  outputCrc32: 24,
  formatTag: 28,
  sampleRate: 32,
  channels: 36,
  bitsPerSample: 40,
  blockBytes: 44,
  samples: 48,
  sampleCount: 52,
  signalToNoiseDb: 56,
  sampleChannels: 64,
  decodableAs: 68,
});

/**
 * A file to convert: its bytes, or null when the page could not read them or, with
 * `tooLargeForPage`, did not since the file passes the page's limit. `prepare` compresses the
 * wave brought to what the game plays right.
 * @typedef {{ mode: 'compress' | 'decompress' | 'prepare', name: string, bytes: ArrayBuffer | null, tooLargeForPage: number }} ConvertJob
 */

/**
 * A sound the browser decoded, to prepare for the game: one array per channel, at `rate` Hz
 * (0 when the browser resampled it to 44100 Hz itself).
 * @typedef {{ mode: 'decoded', name: string, channels: Float32Array[], rate: number }} DecodedJob
 */

// The module's loader tries `fetch` on its inlined data: URL before it decodes it itself; the
// page's Content-Security-Policy refuses that fetch, and Firefox reports every refusal as an
// error. Without `fetch` the loader goes straight to the inlined bytes. The worker reads files
// and sends results by other means, so it needs no `fetch` of its own.
Reflect.set(self, 'fetch', undefined);

const modulePromise = createKsmModule().then((/** @type {KsmModule} */ module) => {
  warmUp(module);
  return module;
});
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

/** @param {KsmModule} module @param {number} pointer */
function cString(module, pointer) {
  const heap = module.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) end++;
  return fromUtf8.decode(heap.subarray(pointer, end));
}

/**
 * Copies a string into the module's memory; the caller frees it.
 * @param {KsmModule} module @param {string} text
 */
function newCString(module, text) {
  const bytes = utf8.encode(text);
  const pointer = module._malloc(bytes.length + 1) >>> 0;
  if (pointer === 0) return 0;
  module.HEAPU8.set(bytes, pointer);
  module.HEAPU8[pointer + bytes.length] = 0;
  return pointer;
}

/**
 * The fields of the module's result record, by name.
 * @param {KsmModule} module @param {number} record
 * @returns {Conversion}
 */
function readResult(module, record) {
  const view = new DataView(module.HEAPU8.buffer);
  const field = (/** @type {keyof typeof resultLayout} */ name) =>
    view.getUint32(record + resultLayout[name], true);
  const result = {
    failed: field('failed') !== 0,
    message: cString(module, field('message')),
    advice: cString(module, field('advice')),
    decodableAs: cString(module, field('decodableAs')),
  };
  if (result.failed) return result;
  const output = module.HEAPU8.slice(field('output'), field('output') + field('outputBytes'));
  // A decompression's samples lie inside its output: a view of the copy, not a second copy.
  const samplesAt = field('samples') - field('output');
  const sampleCount = field('sampleCount');
  const samples = samplesAt >= 0 && samplesAt + 2 * sampleCount <= output.length
    ? new Int16Array(output.buffer, samplesAt, sampleCount)
    : new Int16Array(module.HEAPU8.slice(field('samples'), field('samples') + 2 * sampleCount).buffer);
  return {
    ...result,
    outputName: cString(module, field('outputName')),
    output,
    outputCrc32: field('outputCrc32'),
    formatTag: field('formatTag'),
    sampleRate: field('sampleRate'),
    channels: field('channels'),
    bitsPerSample: field('bitsPerSample'),
    blockBytes: field('blockBytes'),
    samples,
    sampleChannels: field('sampleChannels'),
    snr: view.getFloat64(record + resultLayout.signalToNoiseDb, true),
  };
}

/** @param {KsmModule} module @param {number} fault @param {string} name */
function refusal(module, fault, name) {
  const namePointer = newCString(module, name);
  const result = readResult(module, module._ksm_refuse(fault, namePointer) >>> 0);
  module._free(namePointer);
  return result;
}

/**
 * The lowest and highest sample (all channels) of each column of the decoded sound.
 * @param {Int16Array} samples @param {number} channels
 */
function waveform(samples, channels) {
  const frames = Math.floor(samples.length / channels);
  const peaks = new Float32Array(2 * waveformColumns);
  for (let column = 0; column < waveformColumns; column++) {
    const first = Math.floor(frames * column / waveformColumns) * channels;
    const end = Math.max(Math.floor(frames * (column + 1) / waveformColumns) * channels, first + 1);
    let low = 0;
    let high = 0;
    for (let index = first; index < end && index < samples.length; index++) {
      low = Math.min(low, samples[index]);
      high = Math.max(high, samples[index]);
    }
    peaks[2 * column] = low / 32768;
    peaks[2 * column + 1] = high / 32768;
  }
  return peaks;
}

/**
 * The decoded sound as one array per output channel, as an AudioBuffer takes them: more channels
 * than the browsers play are mixed to stereo, even channels left and odd ones right.
 * @param {Int16Array} samples @param {number} channels
 */
function playback(samples, channels) {
  const frames = Math.floor(samples.length / channels);
  const mixed = channels > playableChannelsMax;
  const outputs = Array.from({ length: mixed ? 2 : channels }, () => new Float32Array(frames));
  const scale = mixed ? 1 / 32768 / Math.ceil(channels / 2) : 1 / 32768;
  for (let channel = 0; channel < channels; channel++) {
    const data = outputs[mixed ? channel % 2 : channel];
    for (let frame = 0; frame < frames; frame++) data[frame] += samples[frame * channels + channel] * scale;
  }
  return { channels: outputs, mixed };
}

/**
 * Runs the module on a little sound both ways before the first file. The browser compiles
 * WebAssembly quickly at first and optimises the functions that turn out hot later, but a call
 * that is already running keeps the first code: without this, the first long file of a worker
 * is decoded several times slower.
 * @param {KsmModule} module
 */
function warmUp(module) {
  const frames = 8192;
  const wave = new Uint8Array(44 + 4 * frames);
  const view = new DataView(wave.buffer);
  const text = (/** @type {number} */ offset, /** @type {string} */ value) => {
    for (let i = 0; i < 4; i++) wave[offset + i] = value.charCodeAt(i);
  };
  text(0, 'RIFF'); view.setUint32(4, wave.length - 8, true); text(8, 'WAVE');
  text(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 1, true);
  view.setUint16(22, 2, true); view.setUint32(24, 44100, true); view.setUint32(28, 4 * 44100, true);
  view.setUint16(32, 4, true); view.setUint16(34, 16, true);
  text(36, 'data'); view.setUint32(40, 4 * frames, true);
  for (let index = 0; index < 2 * frames; index++) {
    view.setInt16(44 + 2 * index, Math.round(12000 * Math.sin(index / 7) + 3000 * Math.sin(index / 3.1)), true);
  }
  const rounds = 4;
  for (let round = 0; round < rounds; round++) {
    convertBytes(module, Task.compress, 'warm-up.wav', wave);
    // The samples alone: any bytes decode, but a whole wave file is refused as one.
    convertBytes(module, Task.decompress, 'warm-up.adx', wave.subarray(44));
  }
}

/**
 * One call of the module on bytes in memory; null when the module has no memory for them.
 * @param {KsmModule} module @param {number} task @param {string} name @param {Uint8Array} input
 */
function convertBytes(module, task, name, input) {
  const namePointer = newCString(module, name);
  const inputPointer = module._malloc(Math.max(input.length, 1)) >>> 0;
  if (namePointer === 0 || inputPointer === 0) {
    module._free(namePointer);
    module._free(inputPointer);
    return null;
  }
  module.HEAPU8.set(input, inputPointer);
  const started = performance.now();
  const result = readResult(module,
    module._ksm_convert(task, namePointer, inputPointer, input.length) >>> 0);
  result.milliseconds = performance.now() - started;
  module._free(namePointer);
  module._free(inputPointer);
  return result;
}

/**
 * The module's preparation of a decoded sound, its channels interleaved in the module's memory.
 * @param {KsmModule} module @param {DecodedJob} job
 */
function prepareDecoded(module, job) {
  const channels = job.channels.length;
  const frames = job.channels[0]?.length ?? 0;
  const namePointer = newCString(module, job.name);
  const samplesPointer = module._malloc(Math.max(4 * frames * channels, 1)) >>> 0;
  if (namePointer === 0 || samplesPointer === 0) {
    module._free(namePointer);
    module._free(samplesPointer);
    return null;
  }
  const samples = new Float32Array(module.HEAPU8.buffer, samplesPointer, frames * channels);
  job.channels.forEach((data, channel) => {
    for (let frame = 0; frame < frames; frame++) samples[frame * channels + channel] = data[frame];
  });
  const result = readResult(module,
    module._ksm_prepare_decoded(namePointer, samplesPointer, frames, channels, job.rate) >>> 0);
  module._free(namePointer);
  module._free(samplesPointer);
  return result;
}

/** @param {ConvertJob | DecodedJob} job @returns {Promise<Conversion>} */
async function convert(job) {
  const module = await modulePromise;
  /** @type {() => Conversion | null} */
  let run;
  if (job.mode === 'decoded') {
    run = () => prepareDecoded(module, job);
  } else {
    const { mode, name, bytes, tooLargeForPage } = job;
    if (tooLargeForPage > 0) return { ...refusal(module, PageFault.outOfMemory, name), tooLargeForPage };
    if (bytes === null) return refusal(module, PageFault.cannotRead, name);
    run = () => convertBytes(module, Task[mode], name, new Uint8Array(bytes));
  }
  let reported = 0;
  // The encoder reports each batch of blocks; the page hears of every whole percent.
  self.ksmEncodeProgress = (fraction) => {
    if (fraction - reported < 0.01 && fraction < 1) return;
    reported = fraction;
    self.postMessage({ progress: fraction });
  };
  const result = run();
  self.ksmEncodeProgress = undefined;
  return finishConversion(result, module, job);
}

/**
 * A conversion made ready to hand over: the waveform drawn and the output in a Blob.
 * @param {Conversion | null} result null when the module had no memory
 * @param {KsmModule} module @param {ConvertJob | DecodedJob} job
 */
function finishConversion(result, module, job) {
  if (result === null) return refusal(module, PageFault.outOfMemory, job.name);
  if (!result.failed && result.output && result.samples && result.sampleChannels) {
    result.waveform = waveform(result.samples, result.sampleChannels);
    result.outputBlob = new Blob([result.output],
      { type: job.mode === 'decompress' ? 'audio/wav' : 'application/octet-stream' });
    // The page keeps Blobs, not arrays, so that a large sound never weighs on its thread: a
    // decompression's samples are the part of its output after the header.
    const { samples } = result;
    result.samplesBlob = samples.buffer === result.output.buffer
      ? result.outputBlob.slice(samples.byteOffset, samples.byteOffset + samples.byteLength)
      : new Blob([samples]);
    result.sampleCount = samples.length;
    delete result.output;
    delete result.samples;
  }
  return result;
}

/** @param {ConvertJob | DecodedJob} job */
async function answerConvert(job) {
  /** @type {Conversion} */
  let result;
  try {
    result = await convert(job);
  } catch (error) {
    // The module may be left unusable: the page replaces this worker. A JavaScript allocation is
    // what fails here on a file too large for the browser.
    result = { failed: true, workerBroken: true, message: `Error: ${job.name}: ${error}`, advice: '' };
    if (error instanceof RangeError) {
      try {
        result = { ...refusal(await modulePromise, PageFault.outOfMemory, job.name), workerBroken: true };
      } catch {
        // No module to ask for the text: the plain one stays.
      }
    }
  }
  /** @type {Transferable[]} */
  const transfer = [];
  if (result.waveform) transfer.push(result.waveform.buffer);
  self.postMessage({ result }, transfer);
}

// The decoded sound to be played, as its pieces arrive from the page.
/** @type {{ samples: Int16Array, filled: number, channels: number } | null} */
let toPlay = null;

/** @param {{ samples: Int16Array, channels: number }} job */
function answerPlayback(job) {
  const prepared = playback(job.samples, job.channels);
  self.postMessage({ playback: prepared }, prepared.channels.map((data) => data.buffer));
}

self.onmessage = (event) => {
  const job = event.data;
  if (job.kind === 'playback-start') {
    toPlay = { samples: new Int16Array(job.bytes / 2), filled: 0, channels: job.channels };
  } else if (job.kind === 'playback-piece' && toPlay !== null) {
    const piece = new Int16Array(job.bytes);
    toPlay.samples.set(piece, toPlay.filled);
    toPlay.filled += piece.length;
  } else if (job.kind === 'playback-end' && toPlay !== null) {
    answerPlayback(toPlay);
    toPlay = null;
  } else {
    answerConvert(job);
  }
};
