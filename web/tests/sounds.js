// Test inputs for the page: wave files of every sample width, headerless ADPCM, and files the
// tool refuses, made here so that the tests need nothing but the tool to compare with.
'use strict';

// A repeatable pseudo-random sequence, so that a failure can be reproduced.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

// Music-like samples in [-1, 1): two tones that glide, a beat and some noise, per channel.
function sample(frame, channel, rate, noise) {
  const t = frame / rate;
  const tone = 0.35 * Math.sin(2 * Math.PI * (220 + 40 * channel) * t * (1 + 0.2 * Math.sin(t)))
    + 0.2 * Math.sin(2 * Math.PI * 1375 * t + channel);
  const beat = (frame % Math.round(rate / 2)) < rate / 40 ? 0.3 * (noise() - 0.5) : 0;
  const swell = 0.25 + 0.75 * Math.abs(Math.sin(1.7 * t));
  return Math.max(-1, Math.min(0.999, swell * tone + beat + 0.02 * (noise() - 0.5)));
}

function chunk(id, body) {
  const header = Buffer.alloc(8);
  header.write(id, 0, 'ascii');
  header.writeUInt32LE(body.length, 4);
  const pad = body.length % 2 === 1 ? Buffer.alloc(1) : Buffer.alloc(0);
  return Buffer.concat([header, body, pad]);
}

// A RIFF WAVE file of `frames` frames. Options: extensible (format tag 0xFFFE with a PCM
// sub-format), extraChunk (a LIST chunk between format and data), formatTag (default 1).
function wave({ channels, rate, bits, frames, seed = 1, extensible = false, extraChunk = false,
  formatTag = 1 }) {
  const width = bits / 8;
  const data = Buffer.alloc(frames * channels * width);
  const noise = random(seed);
  for (let frame = 0; frame < frames; frame++) {
    for (let channel = 0; channel < channels; channel++) {
      const value = sample(frame, channel, rate, noise);
      const at = (frame * channels + channel) * width;
      if (bits === 8) data.writeUInt8(Math.round(value * 127 + 128), at);
      else if (bits === 16) data.writeInt16LE(Math.round(value * 32767), at);
      else if (bits === 24) data.writeIntLE(Math.round(value * 8388607), at, 3);
      else data.writeInt32LE(Math.round(value * 2147483647), at);
    }
  }
  const format = Buffer.alloc(extensible ? 40 : 16);
  format.writeUInt16LE(extensible ? 0xfffe : formatTag, 0);
  format.writeUInt16LE(channels, 2);
  format.writeUInt32LE(rate, 4);
  format.writeUInt32LE(rate * channels * width, 8);
  format.writeUInt16LE(channels * width, 12);
  format.writeUInt16LE(bits, 14);
  if (extensible) {
    format.writeUInt16LE(22, 16);
    format.writeUInt16LE(bits, 18);
    format.writeUInt32LE(0, 20);
    // KSDATAFORMAT_SUBTYPE_PCM
    Buffer.from('0100000000001000800000aa00389b71', 'hex').copy(format, 24);
  }
  const chunks = [chunk('fmt ', format)];
  if (extraChunk) chunks.push(chunk('LIST', Buffer.from('INFOISFT\x06\x00\x00\x00tests\x00', 'latin1')));
  chunks.push(chunk('data', data));
  const body = Buffer.concat([Buffer.from('WAVE', 'ascii'), ...chunks]);
  return Buffer.concat([chunk('RIFF', body).subarray(0, 8), body]);
}

function randomBytes(count, seed) {
  const noise = random(seed);
  const bytes = Buffer.alloc(count);
  for (let index = 0; index < count; index++) bytes[index] = Math.floor(noise() * 256);
  return bytes;
}

// The table: every name is a file the page and `ksm` both get; the tool's answer is the expected
// one, whatever it is.
function inputTable() {
  return [
    { name: 'speech mono 16-bit 22050.wav', bytes: wave({ channels: 1, rate: 22050, bits: 16, frames: 30011 }) },
    { name: 'music stereo 16-bit.wav', bytes: wave({ channels: 2, rate: 44100, bits: 16, frames: 88200, seed: 2 }) },
    { name: 'effect 8-bit 11025.wav', bytes: wave({ channels: 1, rate: 11025, bits: 8, frames: 12345, seed: 3 }) },
    { name: 'stereo 24-bit 48000.wav', bytes: wave({ channels: 2, rate: 48000, bits: 24, frames: 20000, seed: 4 }) },
    { name: 'quad 32-bit 8000.wav', bytes: wave({ channels: 4, rate: 8000, bits: 32, frames: 9000, seed: 5 }) },
    { name: 'odd rate 37800.WAV', bytes: wave({ channels: 1, rate: 37800, bits: 16, frames: 4096, seed: 6 }) },
    { name: 'extensible 3ch with LIST.wav', bytes: wave({ channels: 3, rate: 32000, bits: 16, frames: 7000, seed: 7, extensible: true, extraChunk: true }) },
    { name: 'one frame.wav', bytes: wave({ channels: 2, rate: 44100, bits: 16, frames: 1, seed: 8 }) },
    { name: '効果音 01.wav', bytes: wave({ channels: 1, rate: 44100, bits: 16, frames: 2000, seed: 9 }) },
    { name: 'voice.adp', bytes: randomBytes(36 * 500 + 17, 10) },
    { name: 'music.adx', bytes: randomBytes(72 * 400, 11) },
    { name: 'Loud.WAD', bytes: randomBytes(36 * 64, 12) },
    { name: 'no extension', bytes: randomBytes(72 * 10 + 40, 13) },
    { name: 'silence.adx', bytes: Buffer.concat([randomBytes(72 * 4, 14), Buffer.alloc(72 * 200)]) },
    { name: 'empty.wav', bytes: Buffer.alloc(0) },
    { name: 'short.wav', bytes: Buffer.from('RIFF\x04\x00\x00\x00WAVE', 'latin1') },
    { name: 'not a wave.wav', bytes: Buffer.from('This is a text file, not a sound.\n'.repeat(4)) },
    { name: 'float.wav', bytes: wave({ channels: 1, rate: 44100, bits: 32, frames: 100, formatTag: 3 }) },
    { name: 'no data.wav', bytes: wave({ channels: 1, rate: 44100, bits: 16, frames: 0 }) },
    { name: 'empty.adx', bytes: Buffer.alloc(0) },
    { name: 'tiny.adp', bytes: Buffer.from([1, 2]) },
    { name: `${'long name '.repeat(26)}.wav`, bytes: wave({ channels: 1, rate: 44100, bits: 16, frames: 10 }) },
    { name: 'x'.repeat(257), bytes: randomBytes(72, 15) },
  ];
}

// Five minutes of stereo music at 44100 Hz, 16-bit.
function fiveMinuteStereo() {
  return wave({ channels: 2, rate: 44100, bits: 16, frames: 5 * 60 * 44100, seed: 21 });
}

module.exports = { inputTable, fiveMinuteStereo, wave };
