// node compare_modules.js MODULE.js FILE...: runs the page's WebAssembly module (ksm-module.js of
// a build's DIR.module, see build.sh) in node over each FILE in both modes, under a few names,
// and prints every field of each result record, the bytes as SHA-256 digests. Two builds'
// printouts, compared with diff, show whether the page gives the same results.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const vm = require('vm');

if (process.argv.length < 4) {
  console.error('usage: node compare_modules.js MODULE.js FILE...');
  process.exit(2);
}

// The module is built for a worker: give it what it looks for there.
const context = { console, WebAssembly, TextDecoder, TextEncoder, performance, URL, setTimeout,
  clearTimeout, atob: (text) => Buffer.from(text, 'base64').toString('binary'), location: { href: '' } };
context.self = context;
context.importScripts = () => {};
vm.createContext(context);
vm.runInContext(`${fs.readFileSync(process.argv[2], 'utf8')}\nthis.createKsmModule = createKsmModule;`, context);

const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 16);

function cString(module, pointer) {
  let end = pointer;
  while (module.HEAPU8[end] !== 0) end++;
  return Buffer.from(module.HEAPU8.subarray(pointer, end)).toString('utf8');
}

function convert(module, mode, name, input) {
  const nameBytes = Buffer.from(`${name}\0`, 'utf8');
  const namePointer = module._malloc(nameBytes.length) >>> 0;
  module.HEAPU8.set(nameBytes, namePointer);
  const inputPointer = module._malloc(Math.max(input.length, 1)) >>> 0;
  module.HEAPU8.set(input, inputPointer);
  const pointer = module._ksm_convert(mode.charCodeAt(0), namePointer, inputPointer, input.length) >>> 0;
  const f = module.HEAPU32.subarray(pointer / 4, pointer / 4 + 14);
  const bytes = (at, length) => (at === 0 ? 'none' : `${length}:${digest(module.HEAPU8.subarray(at, at + length))}`);
  const line = [mode, name, `failed=${f[0]}`, `message=${JSON.stringify(cString(module, f[1]))}`,
    `output_name=${JSON.stringify(cString(module, f[2]))}`, `output=${bytes(f[3], f[4])}`,
    `format=${f[5]} rate=${f[6]} channels=${f[7]} bits=${f[8]} block=${f[9]}`,
    `listening=${bytes(f[10], f[11])}`, `samples_offset=${f[12]} data_bytes=${f[13]}`].join(' ');
  module._free(namePointer);
  module._free(inputPointer);
  return line;
}

context.createKsmModule().then((module) => {
  for (const file of process.argv.slice(3)) {
    const input = fs.readFileSync(file);
    const base = path.basename(file);
    const stem = base.replace(/\.[^.]*$/, '');
    for (const [mode, name] of [['c', base], ['d', base], ['d', `${stem}.adp`], ['d', `${stem}.ADX`],
      ['c', `${'n'.repeat(256)}.wav`], ['d', `${'n'.repeat(256)}.adx`], ['d', 'n'.repeat(300)]]) {
      console.log(convert(module, mode, name, input));
    }
  }
  for (const fault of ['r', 'm']) {
    const pointer = module._malloc(8) >>> 0;
    module.HEAPU8.set(Buffer.from('a%s.wav\0'), pointer);
    console.log(fault, cString(module, module._ksm_refusal_text(fault.charCodeAt(0), pointer) >>> 0));
    module._free(pointer);
  }
});
