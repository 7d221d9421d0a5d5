/*
 * Builds RIFF WAVE files byte by byte for tests and reads 16-bit PCM ones back, with little-endian
 * append and read helpers shared by both sides. make_wave lays out a file from a WaveLayout, and
 * wave_with, patched, wave_chunk and extensible_format let a test vary one part of it, while
 * adpcm_wave_file writes its IMA ADPCM header field by field. The readers find chunks by walking
 * them with find_chunk, and every field they read goes through le16_at or le32_at, which throw
 * std::out_of_range for a field past the end. The file helpers throw std::runtime_error when a
 * file cannot be opened, read or written.
 */
#include "support/test_files.hpp"

#include "ksm_codec/little_endian.hpp"
#include "support/signals.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Grows the vector first and writes into the two new bytes; values above 0xFFFF keep only their
// low 16 bits, so 0x12345 appends 0x45, 0x23.
void append_le16(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 2);
    write_u16_le(bytes.data() + bytes.size() - 2, static_cast<std::uint16_t>(value));
}

void append_le32(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    write_u32_le(bytes.data() + bytes.size() - 4, value);
}

// Copies the four characters and drops the terminating NUL that the char[5] type of a literal such
// as "RIFF" carries.
void append_tag(Bytes& bytes, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(tag[i]));
    }
}

namespace {

// The field's first byte; throws when the field does not lie wholly inside `bytes`.
const std::uint8_t* field_at(const Bytes& bytes, std::size_t offset, std::size_t width) {
    // Two comparisons keep offset + width from overflowing: offset 10 with width 4 in 12 bytes
    // fails on 12 - 10 < 4, and an offset past the end fails before the subtraction could wrap.
    if (offset > bytes.size() || bytes.size() - offset < width) {
        throw std::out_of_range("field beyond the end of the bytes");
    }
    return bytes.data() + offset;
}

} // namespace

std::uint16_t le16_at(const Bytes& bytes, std::size_t offset) {
    return read_u16_le(field_at(bytes, offset, 2));
}

std::uint32_t le32_at(const Bytes& bytes, std::size_t offset) {
    return read_u32_le(field_at(bytes, offset, 4));
}

// The 400 bytes of 7 are 200 mono 16-bit samples under the default layout; `change` runs before
// the build, so it may also replace the samples.
Bytes wave_with(void (*change)(WaveLayout&)) {
    WaveLayout layout;
    layout.samples = Bytes(400, 7);
    change(layout);
    return make_wave(layout);
}

// Works on its own copy; offset plus the size of `with` must not exceed the byte count, as nothing
// here checks it.
Bytes patched(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

Bytes wave_chunk(const char (&tag)[5], const Bytes& body) {
    Bytes bytes;
    append_tag(bytes, tag);
    append_le32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    // Chunks start on even offsets, so an odd body gets a zero pad byte that its size field does
    // not count: a 27-byte body takes 8 + 27 + 1 = 36 bytes.
    if (body.size() % 2 != 0) {
        bytes.push_back(0);
    }
    return bytes;
}

Bytes extensible_format(std::uint16_t valid_bits, std::uint8_t sub_format) {
    Bytes extra;
    // The leading 22 is the count of extension bytes after it: 2 for valid bits, 4 for the channel
    // mask, written as 0, and the 16 of the GUID.
    append_le16(extra, 22);
    append_le16(extra, valid_bits);
    append_le32(extra, 0);
    const std::uint8_t guid[16] = {sub_format, 0, 0, 0,    0, 0,    0x10, 0,
                                   0x80,       0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    extra.insert(extra.end(), guid, guid + 16);
    return extra;
}

Bytes make_wave(const WaveLayout& layout) {
    Bytes wave;
    append_tag(wave, "RIFF");
    // The RIFF size is known only once the whole file is built; the final size minus the 8 header
    // bytes is written at offset 4 at the end.
    append_le32(wave, 0); // patched below
    append_tag(wave, "WAVE");
    append_tag(wave, "fmt ");
    append_le32(wave, static_cast<std::uint32_t>(16 + layout.format_extra.size()));
    // Bytes per frame, with samples rounded up to whole bytes: 2 channels of 12 bits give 2 * ((12
    // + 7) / 8) = 4, and the byte rate below is then 44100 * 4 = 176400.
    const std::uint32_t block_align = layout.channels * ((layout.bits_per_sample + 7u) / 8u);
    append_le16(wave, layout.format_tag);
    append_le16(wave, layout.channels);
    append_le32(wave, layout.sample_rate);
    append_le32(wave, layout.sample_rate * block_align);
    append_le16(wave, block_align);
    append_le16(wave, layout.bits_per_sample);
    wave.insert(wave.end(), layout.format_extra.begin(), layout.format_extra.end());
    // The declared fmt size above keeps the unpadded count; only the layout gets the pad byte.
    if (layout.format_extra.size() % 2 != 0) {
        wave.push_back(0);
    }
    wave.insert(wave.end(), layout.chunks_before_data.begin(), layout.chunks_before_data.end());
    append_tag(wave, "data");
    // A negative data_bytes declares the real sample size; any other value is written as given
    // even when it differs from the bytes that follow.
    append_le32(wave, layout.data_bytes >= 0 ? static_cast<std::uint32_t>(layout.data_bytes)
                                             : static_cast<std::uint32_t>(layout.samples.size()));
    wave.insert(wave.end(), layout.samples.begin(), layout.samples.end());
    write_u32_le(wave.data() + 4, static_cast<std::uint32_t>(wave.size() - 8));
    return wave;
}

Bytes pcm_bytes(const std::vector<std::int16_t>& frames, unsigned bits) {
    Bytes bytes;
    for (const std::int16_t sample : frames) {
        const auto value = static_cast<std::uint16_t>(sample);
        if (bits == 8) {
            // Keeps the high byte with its sign bit flipped: -32768 becomes 0x00, 0 becomes 0x80
            // and 32767 becomes 0xFF.
            bytes.push_back(static_cast<std::uint8_t>((value >> 8) ^ 0x80U));
            continue;
        }
        // Just under half of the 16 bits' lowest step, so a reader rounds them away.
        bytes.insert(bytes.end(), (bits - 16) / 8, 0x7F);
        // The filler bytes go first, so the 16-bit sample lands in the high bytes of each
        // little-endian sample: none at 16 bits, one at 24, two at 32.
        append_le16(bytes, value);
    }
    return bytes;
}

Bytes pcm16_bytes(const std::vector<std::int16_t>& frames) {
    return pcm_bytes(frames, 16);
}

Bytes sine_samples(std::size_t frame_count, unsigned channels, double amplitude) {
    return pcm16_bytes(sine_frames(frame_count, channels, amplitude));
}

Bytes adpcm_wave_file(const Bytes& blocks, std::size_t channel_count, std::uint32_t sample_rate,
                      std::uint32_t fact_frames) {
    const auto channels = static_cast<std::uint32_t>(channel_count);
    const auto data_bytes = static_cast<std::uint32_t>(blocks.size());
    Bytes file;
    append_tag(file, "RIFF");
    // The header has fixed sizes: 12 bytes of RIFF header, a 28-byte fmt chunk, a 12-byte fact
    // chunk and an 8-byte data header, 60 bytes in all, so the RIFF size is 52 plus the data.
    append_le32(file, 52 + data_bytes);
    append_tag(file, "WAVE");
    append_tag(file, "fmt ");
    append_le32(file, 20);
    append_le16(file, 0x11);
    append_le16(file, channels);
    append_le32(file, sample_rate);
    // Average bytes a second from the block size, 36 bytes per channel for 65 frames: mono at
    // 44100 gives 1587600 / 65 = 24424 after integer division.
    append_le32(file, sample_rate * 36 * channels / 65);
    append_le16(file, 36 * channels);
    // Four bits per sample, then the count of extra format bytes and the two bytes it counts.
    append_le16(file, 4);
    append_le16(file, 2);  // extra format bytes
    append_le16(file, 65); // frames per block
    append_tag(file, "fact");
    append_le32(file, 4);
    append_le32(file, fact_frames);
    append_tag(file, "data");
    append_le32(file, data_bytes);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

namespace {

// Where a chunk's body starts in the file and how many of its bytes lie inside it.
struct ChunkBody {
    std::size_t offset = 0;
    std::size_t size = 0; // cut to the file's end
};

// The first chunk named `id`, found by walking the chunks of a RIFF WAVE file.
std::optional<ChunkBody> find_chunk(const Bytes& file, const char (&id)[5]) {
    // Anything shorter than the 12-byte RIFF header, or without the RIFF and WAVE tags, has no
    // chunks to walk.
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::size_t offset = 12;
    // Stops once fewer than 8 bytes remain for a chunk header, so a truncated tail ends the walk
    // with nullopt.
    while (offset + 8 <= file.size()) {
        const std::uint32_t chunk_bytes = le32_at(file, offset + 4);
        const std::size_t body = offset + 8;
        if (std::memcmp(file.data() + offset, id, 4) == 0) {
            // A size past the end is cut: a data chunk declaring 0x7fffffff bytes with 4000 bytes
            // after its header yields size 4000.
            return ChunkBody{body, std::min<std::size_t>(chunk_bytes, file.size() - body)};
        }
        // Skips the body and the pad byte of an odd size: a 27-byte chunk at offset 12 leads to 12
        // + 8 + 27 + 1 = 48.
        offset = body + chunk_bytes + (chunk_bytes & 1U);
    }
    return std::nullopt;
}

std::vector<std::int16_t> samples_of(const Bytes& file, const ChunkBody& data,
                                     std::size_t sample_count) {
    // Callers keep 2 * sample_count within the body, so none of the le16_at reads can throw here.
    std::vector<std::int16_t> samples(sample_count);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(le16_at(file, data.offset + 2 * i));
    }
    return samples;
}

} // namespace

std::vector<std::int16_t> pcm16_wave_samples(const Bytes& file) {
    const std::optional<ChunkBody> data = find_chunk(file, "data");
    // An odd last byte is dropped by size / 2; the format chunk is not checked, so any file with a
    // data chunk is read as 16-bit samples.
    return data ? samples_of(file, *data, data->size / 2) : std::vector<std::int16_t>{};
}

std::optional<Pcm16Wave> read_pcm16_wave(const Bytes& file) {
    constexpr std::size_t pcm_format_bytes = 16;
    const std::optional<ChunkBody> format = find_chunk(file, "fmt ");
    const std::optional<ChunkBody> data = find_chunk(file, "data");
    // Needs a format chunk of at least 16 bytes with tag 1, 16 bits per sample at offset 14 and a
    // nonzero channel count, which also keeps the division below from dividing by zero.
    if (!format || !data || format->size < pcm_format_bytes || le16_at(file, format->offset) != 1 ||
        le16_at(file, format->offset + 14) != 16 || le16_at(file, format->offset + 2) == 0) {
        return std::nullopt;
    }
    Pcm16Wave wave;
    wave.channel_count = le16_at(file, format->offset + 2);
    wave.sample_rate = le32_at(file, format->offset + 4);
    // Partial frames are dropped: 1002 data bytes in stereo give 1002 / 4 = 250 frames, 500
    // samples.
    const std::size_t frame_count = data->size / (2 * wave.channel_count);
    wave.samples = samples_of(file, *data, frame_count * wave.channel_count);
    return wave;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failed open and a failed write both raise the error.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Reads the whole stream through unformatted iterators; binary mode keeps every byte as
    // stored.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> directory_listing(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no defined order; sorting lets tests compare listings as vectors.
    std::sort(names.begin(), names.end());
    return names;
}
