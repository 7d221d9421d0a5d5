// The page's worker: converts one file at a time with the WebAssembly module, and builds the ZIP
// of "Download all". The build puts the module's factory (createKsmModule) and the ZIP library
// (fflate) before this code in one script, from which the page makes its workers through a Blob
// URL: a page opened from disk may not start a worker from a file.
'use strict';

const waveformColumns = 480;

// The module's loader tries `fetch` on its inlined data: URL before it decodes it itself; the
// page's Content-Security-Policy refuses that fetch, and Firefox reports every refusal as an
// error. Without `fetch` the loader goes straight to the inlined bytes. The worker reads files
// and sends results by other means, so it needs no `fetch` of its own.
self.fetch = undefined;

const modulePromise = createKsmModule().then((module) => {
  warmUp(module);
  return module;
});
const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();

function cString(module, pointer) {
  const heap = module.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) end++;
  return fromUtf8.decode(heap.subarray(pointer, end));
}

// Copies a string into the module's memory; the caller frees it.
function newCString(module, text) {
  const bytes = utf8.encode(text);
  const pointer = module._malloc(bytes.length + 1) >>> 0;
  if (pointer === 0) return 0;
  module.HEAPU8.set(bytes, pointer);
  module.HEAPU8[pointer + bytes.length] = 0;
  return pointer;
}

function refusalText(module, fault, name) {
  const namePointer = newCString(module, name);
  const text = cString(module, module._ksm_refusal_text(fault.charCodeAt(0), namePointer) >>> 0);
  module._free(namePointer);
  return text;
}

// The fields of the module's result record, in their order (page_module.cpp).
function readResult(module, pointer) {
  const fields = module.HEAPU32.subarray(pointer / 4, pointer / 4 + 14);
  const bytesAt = (offset, length) => module.HEAPU8.slice(offset, offset + length);
  const result = {
    failed: fields[0] !== 0,
    message: cString(module, fields[1]),
    outputName: cString(module, fields[2]),
    output: fields[0] === 0 ? bytesAt(fields[3], fields[4]) : null,
    formatTag: fields[5],
    sampleRate: fields[6],
    channels: fields[7],
    bitsPerSample: fields[8],
    blockBytes: fields[9],
    listening: null,
    samplesOffset: fields[12],
    dataBytes: fields[13],
  };
  if (!result.failed) {
    // A decoded wave is its own sound to listen to.
    const sameAsOutput = fields[10] === fields[3] && fields[11] === fields[4];
    result.listening = sameAsOutput ? result.output : bytesAt(fields[10], fields[11]);
  }
  return result;
}

// Samples of a PCM wave's data as numbers in [-1, 1), frame by frame, channels interleaved.
function sampleReader(bytes, offset, bits) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const width = bits / 8;
  switch (bits) {
    case 8: return (index) => (view.getUint8(offset + index) - 128) / 128;
    case 16: return (index) => view.getInt16(offset + 2 * index, true) / 32768;
    case 24: return (index) => {
      const at = offset + width * index;
      return ((view.getInt8(at + 2) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at)) / 8388608;
    };
    default: return (index) => view.getInt32(offset + 4 * index, true) / 2147483648;
  }
}

const decodedSamplesOffset = 44;

function decodedSampleCount(listening) {
  return (listening.byteLength - decodedSamplesOffset) >> 1;
}

// The decoded sound's samples.
function decodedSamples(listening) {
  return new Int16Array(listening.buffer, listening.byteOffset + decodedSamplesOffset,
    decodedSampleCount(listening));
}

// Signal-to-noise ratio of the decoded sound against the source, over the frames both hold.
function signalToNoise(input, result) {
  const decoded = decodedSamples(result.listening);
  const sourceSamples = Math.floor(result.dataBytes / (result.bitsPerSample / 8));
  const count = Math.min(sourceSamples, decoded.length);
  const start = input.byteOffset + result.samplesOffset;
  // 16-bit samples on an even offset, the common case, are read directly.
  const direct = result.bitsPerSample === 16 && start % 2 === 0
    ? new Int16Array(input.buffer, start, count) : null;
  const source = sampleReader(input, result.samplesOffset, result.bitsPerSample);
  let signal = 0;
  let noise = 0;
  for (let index = 0; index < count; index++) {
    const wanted = direct !== null ? direct[index] / 32768 : source(index);
    const error = wanted - decoded[index] / 32768;
    signal += wanted * wanted;
    noise += error * error;
  }
  if (noise === 0) return Infinity;
  return 10 * Math.log10(signal / noise);
}

// The lowest and highest sample (all channels) of each column of the decoded sound.
function waveform(listening, channels) {
  const samples = decodedSamples(listening);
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

// Runs the module on a little sound both ways before the first file. The browser compiles
// WebAssembly quickly at first and optimises the functions that turn out hot later, but a call
// that is already running keeps the first code: without this, the first long file of a worker
// is decoded several times slower.
function warmUp(module) {
  const frames = 8192;
  const wave = new Uint8Array(44 + 4 * frames);
  const view = new DataView(wave.buffer);
  const text = (offset, value) => { for (let i = 0; i < 4; i++) wave[offset + i] = value.charCodeAt(i); };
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
    convertBytes(module, 'c', 'warm-up.wav', wave);
    // The samples alone: any bytes decode, but a whole wave file is refused as one.
    convertBytes(module, 'd', 'warm-up.adx', wave.subarray(44));
  }
}

// One call of the module on bytes in memory; null when the module has no memory for them.
function convertBytes(module, mode, name, input) {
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
    module._ksm_convert(mode.charCodeAt(0), namePointer, inputPointer, input.length) >>> 0);
  result.milliseconds = performance.now() - started;
  module._free(namePointer);
  module._free(inputPointer);
  return result;
}

async function convert(job) {
  const module = await modulePromise;
  const { file, bytes, mode, name, largest } = job;
  if (file.size > largest) {
    return { failed: true, message: refusalText(module, 'm', name), tooLargeForPage: largest };
  }
  let input;
  try {
    input = new Uint8Array(bytes ?? await file.arrayBuffer());
  } catch {
    return { failed: true, message: refusalText(module, 'r', name) };
  }
  const result = convertBytes(module, mode, name, input);
  if (result === null) return { failed: true, message: refusalText(module, 'm', name) };
  if (!result.failed) {
    result.waveform = waveform(result.listening, result.channels);
    if (mode === 'c') result.snr = signalToNoise(input, result);
  }
  return result;
}

function zipAll(job) {
  const entries = {};
  for (const { name, bytes } of job.files) entries[name] = [new Uint8Array(bytes), { level: 0 }];
  return fflate.zipSync(entries);
}

self.onmessage = async (event) => {
  const job = event.data;
  if (job.kind === 'zip') {
    try {
      const zip = zipAll(job);
      self.postMessage({ id: job.id, zip }, [zip.buffer]);
    } catch (error) {
      self.postMessage({ id: job.id, error: String(error) });
    }
    return;
  }
  let result;
  try {
    result = await convert(job);
  } catch (error) {
    // The module may be left unusable: the page replaces this worker. A JavaScript allocation is
    // what fails here on a file too large for the browser.
    result = { failed: true, workerBroken: true, message: `Error: ${job.name}: ${error}` };
    if (error instanceof RangeError) {
      try {
        result.message = refusalText(await modulePromise, 'm', job.name);
      } catch {
        // No module to ask for the text: the plain one stays.
      }
    }
  }
  const transfer = [];
  for (const part of [result.output, result.listening, result.waveform]) {
    if (part && !transfer.includes(part.buffer)) transfer.push(part.buffer);
  }
  self.postMessage({ id: job.id, result }, transfer);
};
