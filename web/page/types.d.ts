// Types shared by the page's scripts, for `tsc --noEmit` only: the build copies no .d.ts file.

/** What a conversion gave, or why not: the worker's answer to the page. */
interface Conversion {
  failed: boolean;
  /** the tool's text of a refusal */
  message: string;
  /** what the user can do about a refusal */
  advice: string;
  /** the module may be unusable: the page ends this worker */
  workerBroken?: boolean;
  /** after a refusal: the format a browser may decode ("MP3", "WAVE", ...), or "" */
  decodableAs?: string;
  /** the page's size limit that the file passes */
  tooLargeForPage?: number;
  outputName?: string;
  /** the bytes the tool would write, until they are in `outputBlob` */
  output?: Uint8Array<ArrayBuffer>;
  /** the same bytes, made in the worker so that the page copies nothing */
  outputBlob?: Blob;
  /** the output's CRC-32, as a ZIP entry records it */
  outputCrc32?: number;
  /** the source's, as the tool prints them */
  formatTag?: number;
  sampleRate?: number;
  channels?: number;
  bitsPerSample?: number;
  blockBytes?: number;
  /** the decoded sound, channels interleaved, while the worker holds it */
  samples?: Int16Array<ArrayBuffer>;
  /** the same samples, as the page keeps them */
  samplesBlob?: Blob;
  /** how many samples, of all channels */
  sampleCount?: number;
  /** the channels of `samples`: the source's, or two after a mix for the game */
  sampleChannels?: number;
  /** decibels; Infinity when lossless */
  snr?: number;
  /** lowest and highest sample of each column */
  waveform?: Float32Array<ArrayBuffer>;
  /** the module's time, which bench/web_page.js reads */
  milliseconds?: number;
}

/** The parts of the Emscripten module that worker.js uses (page_module.cpp). */
interface KsmModule {
  HEAPU8: Uint8Array;
  _malloc(bytes: number): number;
  _free(pointer: number): void;
  _ksm_convert(task: number, name: number, bytes: number, byteCount: number): number;
  _ksm_refuse(fault: number, name: number): number;
  _ksm_prepare_decoded(name: number, samples: number, frames: number, channels: number, rate: number): number;
}

/** The module's factory, which the build puts before worker.js. */
declare function createKsmModule(): Promise<KsmModule>;

/** Where the module reports the encoder's progress, from 0 to 1, while a conversion runs. */
declare var ksmEncodeProgress: ((fraction: number) => void) | undefined;

/** The worker's code, which ksm-worker-source.js hands to the page. */
declare var ksmWorkerSource: string;
