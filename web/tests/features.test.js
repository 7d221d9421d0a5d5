// The page as a modder's guide, in a real browser: files that plainly are not headerless ADPCM
// are refused with a line of what to do, rows say in words what each file is and what the game
// will do with it, the ZIP keeps folders and never lets one output replace another, a batch can
// be cancelled, and a sound of more channels than a browser plays still plays.
//
// Environment: as page.test.js (KSM_WEB_PAGE, KSM_TOOL, KSM_WEB_ENGINE and the browsers').
'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const zlib = require('node:zlib');
const { unzipSync } = require('fflate');
const { launch } = require('./driver');
const { wave, fiveMinuteStereo } = require('./sounds');
const { toolAnswer: toolAnswerIn } = require('./tool_answer');

const pageDir = path.resolve(process.env.KSM_WEB_PAGE || '');
const tool = path.resolve(process.env.KSM_TOOL || '');
const engine = process.env.KSM_WEB_ENGINE || 'chromium';
const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ksm-web-features-'));
const toolAnswer = (name, bytes) => toolAnswerIn(tool, workDir, name, bytes);
const pageAddress = () => pathToFileURL(path.join(pageDir, 'index.html')).href;

function noise(count, seed) {
  const bytes = Buffer.alloc(count);
  let state = seed;
  for (let index = 0; index < count; index++) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    bytes[index] = state >>> 24;
  }
  return bytes;
}

// MPEG-1 Layer III frames of 128 kbit/s at 44100 Hz (417 bytes each), no ID3 tag before them.
function bareMp3Frames(count) {
  const frameBytes = 417;
  const frames = noise(frameBytes * count, 5);
  for (let frame = 0; frame < count; frame++) frames.set([0xff, 0xfb, 0x90, 0x64], frame * frameBytes);
  return frames;
}

// The CRC-32 each local header of a ZIP of stored entries records, against its data's.
function storedEntryCrcs(zip) {
  const entries = [];
  for (let at = 0; zip.readUInt32LE(at) === 0x04034b50;) {
    const size = zip.readUInt32LE(at + 18);
    const data = at + 30 + zip.readUInt16LE(at + 26) + zip.readUInt16LE(at + 28);
    entries.push({ recorded: zip.readUInt32LE(at + 14), actual: zlib.crc32(zip.subarray(data, data + size)) });
    at = data + size;
  }
  return entries;
}

// The float wave of the same samples as a 16-bit one, which 32-bit floats hold exactly.
function floatTwin(twin, { channels, rate, frames }) {
  const float = Buffer.from(wave({ channels, rate, bits: 32, frames, formatTag: 3 }));
  const samples = (twin.length - 44) / 2;
  for (let index = 0; index < samples; index++) {
    float.writeFloatLE(twin.readInt16LE(44 + 2 * index) / 32768, 44 + 4 * index);
  }
  return float;
}

// In the page: each row's facts, notes and whole text.
function rowDetails() {
  return [...document.querySelectorAll('li.file')].map((row) => ({
    facts: Object.fromEntries([...row.querySelectorAll('.info div')].map((pair) =>
      [pair.querySelector('dt').textContent, pair.querySelector('dd').textContent])),
    notes: [...row.querySelectorAll('.note')].map((note) => note.textContent),
    text: row.textContent,
  }));
}

describe(`the page's guidance in ${engine}`, { concurrency: false }, () => {
  let browser;

  before(async () => {
    assert.ok(fs.existsSync(path.join(pageDir, 'index.html')), `no page in ${pageDir}`);
    assert.ok(fs.existsSync(tool), `no ksm at ${tool}`);
    browser = await launch(engine, { workDir });
  });

  after(async () => {
    await browser?.close();
    fs.rmSync(workDir, { recursive: true, force: true });
  });

  it('never shows a file that is something else as decoded ADPCM', async () => {
    const table = [
      // Known containers, which the tool refuses too, that no browser decodes: the row has the
      // tool's text.
      { name: 'take.adx', bytes: Buffer.concat([Buffer.from('RIFF\x20\x00\x00\x00WAVEjunk\x10\x00\x00\x00', 'latin1'), noise(16, 8)]) },
      { name: 'music.ogg', bytes: Buffer.concat([Buffer.from('OggS\0\x02', 'latin1'), noise(300, 1)]) },
      { name: 'music.flac', bytes: Buffer.concat([Buffer.from('fLaC\0\0\0\x22', 'latin1'), noise(300, 2)]) },
      { name: 'tagged.mp3', bytes: Buffer.concat([Buffer.from('ID3\x04\0\0\0\0\0\x10', 'latin1'), noise(300, 3)]) },
      { name: 'sound.aiff', bytes: Buffer.concat([Buffer.from('FORM\0\0\x01\0AIFFCOMM', 'latin1'), noise(300, 4)]) },
      { name: 'voice.m4a', bytes: Buffer.concat([Buffer.from('\0\0\0\x20ftypM4A \0\0\0\0', 'latin1'), noise(300, 6)]) },
      // What only the page recognises: MP3 frames without a tag, and text.
      { name: 'song.bin', bytes: bareMp3Frames(3), decodable: true, text: 'Error: File song.bin is an MP3 file, not headerless ADPCM' },
      { name: 'clip.mp3', bytes: Buffer.concat([bareMp3Frames(1).subarray(0, 4), noise(100, 7)]), text: 'Error: File clip.mp3 is an MP3 file, not headerless ADPCM' },
      { name: 'readme.txt', bytes: Buffer.from('Sounds of level 1: voice, music.\r\nMade in 2024 — ünïcode.\n'), text: 'Error: File readme.txt is a text file, not headerless ADPCM' },
    ];
    const page = await browser.open(pageAddress());
    await page.pickFiles(table);
    await page.waitForRows(table.length);
    const rows = await page.rows();
    for (const [index, input] of table.entries()) {
      const expected = input.text ?? toolAnswer(input.name, input.bytes).message;
      assert.ok(expected, `${input.name}: the tool took it`);
      const row = rows[index];
      // Frames with a valid header but noise inside: some engines' decoders play the noise.
      // Either way the refusal is shown, and nothing is taken for ADPCM.
      if (input.decodable && row.classes.includes('converted')) {
        assert.equal(row.note, `Refused as it is: ${expected}`, input.name);
        continue;
      }
      assert.equal(row.state, expected, input.name);
      assert.ok(row.classes.includes('failed'), input.name);
      assert.equal(row.linkHidden, true, input.name);
      assert.notEqual(row.advice, '', `${input.name}: no line of what to do`);
    }
    assert.match(rows[0].advice, /^Your browser could not decode it either\. It is a WAV file under another name: rename it/);
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  it('says in words what each file is and what the game will do with it', async () => {
    const music = wave({ channels: 2, rate: 44100, bits: 16, frames: 44100 * 3 + 2205, seed: 2 });
    const table = [
      { name: 'speech 22050.wav', bytes: wave({ channels: 1, rate: 22050, bits: 16, frames: 22050 }) },
      { name: 'music 48000.wav', bytes: wave({ channels: 2, rate: 48000, bits: 24, frames: 4800, seed: 3 }) },
      { name: 'surround.wav', bytes: wave({ channels: 6, rate: 44100, bits: 16, frames: 4410, seed: 4 }) },
      { name: 'no rate.wav', bytes: wave({ channels: 1, rate: 0, bits: 16, frames: 100, seed: 5 }) },
      { name: 'music.wav', bytes: music },
      { name: 'music from the game.adx', bytes: toolAnswer('music.wav', music).bytes },
    ];
    const page = await browser.open(pageAddress());
    await page.pickFiles(table);
    await page.waitForRows(table.length);
    const rows = await page.rows();
    const details = await page.evaluate(rowDetails, null);
    assert.equal(details[0].facts.Format, '16-bit PCM');
    assert.equal(details[0].facts.Duration, '0:01.0');
    assert.match(rows[0].warnings.join(' '), /At 22050 Hz, it plays twice as fast in the game/);
    assert.equal(details[1].facts.Format, '24-bit PCM');
    assert.match(rows[1].warnings.join(' '), /At 48000 Hz, it plays 8% slow in the game/);
    assert.match(rows[2].warnings.join(' '), /6 channels, but the game reads every \.adx as stereo/);
    assert.equal(details[3].facts.Duration, '–');
    assert.doesNotMatch(details[3].text, /NaN|Infinity/);
    assert.match(rows[3].warnings.join(' '), /no sample rate/);
    assert.deepEqual(rows[4].warnings, []);
    assert.equal(details[4].facts.Duration, '0:03.1');
    assert.equal(details[5].facts.Format, 'IMA ADPCM, 72-byte blocks');
    assert.equal(details[5].facts.Channels, '2 (stereo)');
    assert.match(await page.text('#summary'), /^6 converted; 4 will play wrong in the game\.$/);
    assert.match(await page.text('#game-rate'), /The game plays every sound at 44100 Hz/);
    await page.close();
  });

  it('keeps folders in the ZIP, and never lets one output replace another', async () => {
    const sound = (seed) => wave({ channels: 1, rate: 44100, bits: 16, frames: 3000, seed });
    const files = [
      { folder: 'level1/', name: 'voice.wav', bytes: sound(1) },
      { folder: 'level2/', name: 'voice.wav', bytes: sound(2) },
      { folder: '', name: 'clash.wav', bytes: sound(3) },
      { folder: '', name: 'clash.WAV', bytes: sound(4) },
    ];
    const page = await browser.open(pageAddress());
    // A folder as the folder picker and a dropped folder give it: each file with its folder.
    await page.evaluate((list) => {
      addFiles(list.map(({ folder, name, base64 }) => {
        const text = atob(base64);
        const bytes = Uint8Array.from(text, (character) => character.charCodeAt(0));
        return { file: new File([bytes], name), folder };
      }));
    }, files.map(({ folder, name, bytes }) => ({ folder, name, base64: bytes.toString('base64') })));
    await page.waitForRows(files.length);
    const zip = await page.download('#download-all');
    assert.equal(zip.name, 'ksm-converted.zip');
    const entries = unzipSync(new Uint8Array(zip.bytes));
    const wanted = ['level1/voice.adp', 'level2/voice.adp', 'clash.adp', 'clash (2).adp'];
    assert.deepEqual(Object.keys(entries).sort(), [...wanted].sort());
    const crcs = storedEntryCrcs(zip.bytes);
    assert.equal(crcs.length, wanted.length);
    for (const { recorded, actual } of crcs) assert.equal(recorded, actual);
    for (const [index, entry] of wanted.entries()) {
      const answer = toolAnswer(files[index].name, files[index].bytes);
      assert.ok(Buffer.from(entries[entry]).equals(answer.bytes), entry);
    }
    const details = await page.evaluate(rowDetails, null);
    assert.deepEqual(details[3].notes, ['In the ZIP as clash (2).adp, since an earlier file has the same name.']);
    // The ZIP control stays the one button, and keeps the focus.
    assert.equal(await page.focused(), 'download-all');
    assert.equal(await page.evaluate(() =>
      [...document.querySelectorAll('a, button')].filter((control) =>
        /ZIP/.test(control.textContent) && control.offsetParent !== null).length, null), 1);
    await page.close();
  });

  it('shows the encoder\'s progress, cancels a batch and gives the controls back', async () => {
    const long = path.join(workDir, 'five minutes.wav');
    fs.writeFileSync(long, fiveMinuteStereo());
    const page = await browser.open(pageAddress());
    await page.pickPaths([long, long]);
    await page.waitFor(() => document.querySelector('li.file .state').textContent === 'Compressing…', null, 60000);
    // The encoder's own progress, between its start and its end.
    await page.waitFor(() => {
      const value = document.querySelector('li.file .progress').value;
      return value > 0.01 && value < 0.9;
    }, null, 60000);
    assert.ok(await page.evaluate(() => document.getElementById('overall').value > 0, null));
    await page.click('#cancel-all');
    await page.waitFor(() => document.querySelectorAll('li.file.cancelled').length === 2, null, 10000);
    const rows = await page.rows();
    assert.deepEqual(rows.map((row) => row.state), ['Cancelled', 'Cancelled']);
    assert.equal(await page.text('#summary'), '0 converted, 2 cancelled.');
    assert.equal(await page.evaluate(() => document.getElementById('clear').disabled, null), false);
    // The page still converts after its workers were ended.
    await page.pickFiles([{ name: 'after.wav', bytes: wave({ channels: 1, rate: 44100, bits: 16, frames: 1000 }) }]);
    await page.waitForRows(1);
    assert.equal((await page.rows())[2].state, 'Compressed');
    await page.close();
  });

  it('prepares a wave for the game on request, or every such wave', async () => {
    // A 1000 Hz tone at 22050 Hz: prepared, it must stay a 1000 Hz tone at 44100 Hz.
    const rate = 22050;
    const tone = Buffer.from(wave({ channels: 1, rate, bits: 16, frames: rate }));
    const dataAt = tone.length - 2 * rate;
    for (let frame = 0; frame < rate; frame++) {
      tone.writeInt16LE(Math.round(12000 * Math.sin(2 * Math.PI * 1000 * (frame + 0.5) / rate)), dataAt + 2 * frame);
    }
    const table = [
      { name: 'tone 22050.wav', bytes: tone },
      { name: 'surround 48000.wav', bytes: wave({ channels: 6, rate: 48000, bits: 24, frames: 4800, seed: 4 }) },
    ];
    const page = await browser.open(pageAddress());
    await page.pickFiles(table);
    await page.waitForRows(table.length);
    assert.match(await page.text('#summary'), /2 will play wrong in the game/);
    await page.focus('li.file:nth-of-type(1) button.prepare');
    await page.press('Enter');
    await page.waitForRows(table.length);
    // The focus follows the row to its new link instead of falling to the page.
    assert.equal(await page.focused(), 'download');
    let rows = await page.rows();
    assert.equal(rows[0].state, 'Prepared for the game and compressed');
    assert.equal(rows[0].download, 'tone 22050.adp');
    let details = await page.evaluate(rowDetails, null);
    assert.match(details[0].text, /Prepared for the game: 22050 → 44100 Hz\./);
    assert.equal(details[0].facts['Sample rate'], '22050 → 44100 Hz');
    assert.equal(details[0].facts.Duration, '0:01.0');

    // Decoded by the tool, the prepared file holds the tone at its pitch: 2000 zero crossings in
    // the second of samples at 44100 Hz.
    const prepared = await page.download('li.file:nth-of-type(1) a.download');
    const decoded = toolAnswer('tone 22050.adp', prepared.bytes).bytes;
    const samples = [];
    for (let at = 44; at + 1 < decoded.length; at += 2) samples.push(decoded.readInt16LE(at));
    assert.ok(Math.abs(samples.length - 44100) <= 65, `${samples.length} samples`);
    let crossings = 0;
    for (let index = 1; index < samples.length; index++) {
      if ((samples[index - 1] < 0) !== (samples[index] < 0)) crossings++;
    }
    assert.ok(Math.abs(crossings - 2000) <= 4, `${crossings} zero crossings`);

    await page.click('#prepare-all');
    await page.waitFor(() => document.querySelectorAll('li.file .prepared').length === 2, null, 30000);
    rows = await page.rows();
    details = await page.evaluate(rowDetails, null);
    assert.equal(rows[1].download, 'surround 48000.adx');
    assert.match(details[1].text, /Prepared for the game: 48000 → 44100 Hz, 6 → 2 channels, 24 → 16-bit\./);
    assert.equal(details[1].facts.Channels, '6 → 2 (stereo)');
    assert.equal(await page.text('#summary'), '2 converted.');
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  it('keeps the page responsive while a 256 MiB file decodes, goes into the ZIP and plays', async (test) => {
    const page = await browser.open(pageAddress());
    const watching = await page.evaluate(() => {
      if (!PerformanceObserver.supportedEntryTypes.includes('longtask')) return false;
      window.ksmLongestTask = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.ksmLongestTask = Math.max(window.ksmLongestTask, entry.duration);
      }).observe({ type: 'longtask' });
      return true;
    }, null);
    if (!watching) {
      test.skip('this engine has no Long Tasks API');
      await page.close();
      return;
    }
    const large = path.join(workDir, 'large.adx');
    fs.writeFileSync(large, noise(256 * 1024 * 1024, 9));
    await page.pickPaths([large]);
    await page.waitForRows(1, 300000);
    const [row] = await page.rows();
    assert.equal(row.state, 'Decompressed');
    await page.click('#download-all');
    await page.waitFor(() => window.ksmTestWatch.downloads.some((file) => file.name === 'ksm-converted.zip'), null, 120000);
    const converting = await page.evaluate(() => window.ksmLongestTask, null);
    test.diagnostic(`longest task on the page's thread while converting and zipping: ${converting} ms`);
    assert.ok(converting < 200, `a task of ${converting} ms on the page's thread`);

    // Played, the sound goes to the audio output piece by piece, however long it is. The first
    // press also opens the browser's audio output, a cost of the engine (up to half a second
    // here) that no file changes: it is pressed away before the watch starts again.
    const play = 'li.file button.play';
    await page.click(play);
    await page.click(play);
    await page.evaluate(() => { window.ksmLongestTask = 0; }, null);
    await page.click(play);
    // Where the engine starts its audio output the sound plays for an hour and a half: the watch
    // ends once it is prepared and its first pieces are with the output (the page's own state).
    await page.waitFor(() => state.playing === null || state.playing.sources.length > 0, null, 120000);
    const note = await page.evaluate(() => document.querySelector('li.file .play-note')?.textContent ?? null, null);
    assert.ok(note === null || note === 'No sound: the browser did not start its audio output.', note);
    const playing = await page.evaluate(() => window.ksmLongestTask, null);
    test.diagnostic(`longest task on the page's thread while it plays: ${playing} ms`);
    assert.ok(playing < 200, `a task of ${playing} ms on the page's thread`);
    fs.rmSync(large);
    await page.close();
  });

  it('prepares for the game what the tool refuses but the browser decodes', async (test) => {
    // A float wave of values that 16 bits hold exactly, at 44100 Hz: prepared, it must give the
    // bytes that `ksm -c` gives for its 16-bit twin.
    const twin = wave({ channels: 2, rate: 44100, bits: 16, frames: 8000, seed: 7 });
    const float = floatTwin(twin, { channels: 2, rate: 44100, frames: 8000 });
    const table = [
      { name: 'float.wav', bytes: float },
      { name: 'take.adx', bytes: wave({ channels: 1, rate: 22050, bits: 16, frames: 2205 }) },
    ];
    const flac = path.join(workDir, 'surround.flac');
    const made = require('node:child_process').spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi',
      '-i', 'sine=frequency=440:sample_rate=48000:duration=0.5', '-ac', '6', flac]);
    if (made.status === 0) table.push({ name: 'surround.flac', bytes: fs.readFileSync(flac) });
    else test.diagnostic('no ffmpeg: the FLAC case is left out');

    const page = await browser.open(pageAddress());
    await page.pickFiles(table);
    await page.waitForRows(table.length);
    const rows = await page.rows();
    const details = await page.evaluate(rowDetails, null);
    for (const row of rows) assert.equal(row.state, 'Prepared for the game and compressed', row.file);
    assert.equal(rows[0].download, 'float.adx');
    assert.match(details[0].text, /Decoded by your browser from WAVE\./);
    assert.equal(rows[0].note, 'Refused as it is: Error: File float.wav is already compressed');
    const prepared = await page.download('li.file:nth-of-type(1) a.download');
    assert.ok(prepared.bytes.equals(toolAnswer('twin.wav', twin).bytes), 'float.adx differs from ksm -c of its 16-bit twin');
    assert.equal(rows[1].download, 'take.adp');
    assert.match(details[1].text, /Decoded by your browser from WAVE, 22050 → 44100 Hz\./);
    if (table.length > 2) {
      assert.equal(rows[2].download, 'surround.adx');
      assert.match(details[2].text, /Decoded by your browser from FLAC, 48000 → 44100 Hz, 6 → 2 channels\./);
      assert.equal(details[2].facts.Duration, '0:00.5');
    }
    assert.deepEqual(await page.problems(), []);
    await page.close();
  });

  it('leaves a screenshot of a prepared file, a warning and an error', async () => {
    const format = { channels: 2, rate: 48000, frames: 48000 * 2 };
    const table = [
      { name: 'theme 48000 float.wav', bytes: floatTwin(wave({ ...format, bits: 16, seed: 3 }), format) },
      { name: 'voice 22050.wav', bytes: wave({ channels: 1, rate: 22050, bits: 16, frames: 22050 * 2, seed: 4 }) },
      { name: 'music.wav', bytes: wave({ channels: 2, rate: 44100, bits: 16, frames: 44100 * 3, seed: 5 }) },
      { name: 'notes.wav', bytes: Buffer.from('Voice lines for level 2, take 3.\n'.repeat(3)) },
    ];
    const page = await browser.open(pageAddress());
    await page.pickFiles(table);
    await page.waitForRows(table.length);
    const shots = path.join(path.resolve(process.env.KSM_WEB_SHOTS || 'web-shots'), engine);
    fs.mkdirSync(shots, { recursive: true });
    await page.screenshot(path.join(shots, 'readme.png'));
    await page.close();
  });

  it('plays a sound of more channels than a browser plays as a stereo mix', async () => {
    const page = await browser.open(pageAddress());
    await page.pickFiles([{ name: 'many.wav', bytes: wave({ channels: 33, rate: 44100, bits: 16, frames: 2000 }) }]);
    await page.waitForRows(1);
    await page.click('li.file button.play');
    await page.waitFor(() => document.querySelector('li.file .play-note') !== null, null, 20000);
    assert.match(await page.text('li.file .play-note'),
      /^Playing a stereo mix: browsers play at most 32 channels, and this sound has 33\.$/);
    await page.close();
  });
});
