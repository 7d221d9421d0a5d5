#include "convert/wave_header_parser.hpp"

#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/riff_wave.hpp"

#include <algorithm>
#include <cstring>

namespace {

// Shorter than the canonical header of a PCM file is too short to hold a sound.
constexpr std::uint64_t shortest_file_bytes =
    format_fields_offset + plain_format_bytes + chunk_header_bytes;
constexpr std::uint32_t largest_chunk_bytes = UINT32_MAX;
constexpr std::uint16_t widest_sample_bits = 32;

bool read_exactly(const ByteSource& source, std::uint64_t offset, void* bytes,
                  std::size_t byte_count) {
    return source.read_at(source.context, offset, bytes, byte_count) == byte_count;
}

// PCM says so by its tag, or by the sub-format of the extensible tag.
bool is_pcm(const WaveFormat& format, const std::uint8_t* format_chunk,
            std::uint32_t format_bytes) {
    if (format.format_tag == wave_format_pcm) {
        return true;
    }
    return format.format_tag == wave_format_extensible && format_bytes >= extensible_format_bytes &&
           std::memcmp(format_chunk + extensible_sub_format_field, extensible_pcm_sub_format,
                       sizeof extensible_pcm_sub_format) == 0;
}

// Chunk headers are read through a window of the file, so a walk over many small chunks costs
// one read per window rather than one per chunk.
struct ChunkWindow {
    static constexpr std::size_t capacity = 64 * 1024;
    std::uint8_t bytes[capacity];
    std::uint64_t start = 0;
    std::size_t held = 0;
};

// The 8-byte header of the chunk at `offset`, or null when the file cannot give it.
const std::uint8_t* chunk_header_at(const ByteSource& source, ChunkWindow& window,
                                    std::uint64_t offset) {
    if (offset < window.start || offset - window.start + chunk_header_bytes > window.held) {
        window.start = offset;
        window.held = source.read_at(source.context, offset, window.bytes, ChunkWindow::capacity);
        if (window.held < chunk_header_bytes) {
            return nullptr;
        }
    }
    return window.bytes + (offset - window.start);
}

// Chunk identifiers are four printable ASCII characters (spaces pad short ones). Anything else,
// a run of zeros above all, is no chunk: the walk has left the file's structure.
bool is_chunk_id(const std::uint8_t* id) {
    return std::all_of(id, id + fourcc_bytes,
                       [](std::uint8_t c) { return c >= 0x20 && c <= 0x7e; });
}

WaveHeader fault(Fault what) {
    WaveHeader header;
    header.fault = what;
    return header;
}

} // namespace

WaveHeader parse_wave_header(const ByteSource& source) {
    if (source.length < shortest_file_bytes) {
        return fault(Fault::corrupted_or_empty);
    }

    // The RIFF size between the two tags is not checked: writers that stream leave it 0 or
    // wrong, and the chunk walk below does not need it.
    std::uint8_t start[format_fields_offset];
    if (!read_exactly(source, 0, start, sizeof start)) {
        return fault(Fault::invalid_wave);
    }
    const std::uint32_t format_bytes = read_u32_le(start + format_chunk_offset + chunk_size_offset);
    if (!fourcc_equals(start, "RIFF") || !fourcc_equals(start + riff_form_offset, "WAVE") ||
        !fourcc_equals(start + format_chunk_offset, "fmt ") || format_bytes < plain_format_bytes) {
        return fault(Fault::invalid_wave);
    }

    std::uint8_t format_chunk[extensible_format_bytes] = {};
    const std::uint32_t format_read = std::min(format_bytes, extensible_format_bytes);
    if (!read_exactly(source, format_fields_offset, format_chunk, format_read)) {
        return fault(Fault::invalid_wave);
    }
    const WaveFormat format = read_wave_format(format_chunk);
    if (!is_pcm(format, format_chunk, format_bytes)) {
        return fault(Fault::already_compressed);
    }
    // A block holds 36 bytes per channel and its size must fit the image's 16-bit field.
    if (format.channels == 0 || format.channels > adpcm_channel_count_max ||
        format.bits_per_sample == 0 || format.bits_per_sample > widest_sample_bits) {
        return fault(Fault::invalid_wave);
    }

    // Other chunks (LIST, fact, ...) may stand between the format chunk and the samples. A walk
    // that would leave the file, or that meets bytes that are no chunk, ends at once.
    ChunkWindow window;
    std::uint64_t chunk = format_fields_offset + padded_chunk_bytes(format_bytes);
    std::uint32_t declared_bytes = 0;
    for (;;) {
        if (chunk > source.length || source.length - chunk < chunk_header_bytes) {
            return fault(Fault::invalid_wave);
        }
        const std::uint8_t* chunk_header = chunk_header_at(source, window, chunk);
        if (chunk_header == nullptr || !is_chunk_id(chunk_header)) {
            return fault(Fault::invalid_wave);
        }
        declared_bytes = read_u32_le(chunk_header + chunk_size_offset);
        if (fourcc_equals(chunk_header, "data")) {
            break;
        }
        chunk += chunk_header_bytes + padded_chunk_bytes(declared_bytes);
    }

    WaveHeader header;
    header.format_tag = wave_format_pcm;
    header.channels = format.channels;
    header.sample_rate = format.sample_rate;
    // A width that is no whole number of bytes (12, 20 bits) is stored left-justified in the
    // next whole byte: coded as that container, such sound loses nothing.
    header.bits_per_sample = static_cast<std::uint16_t>((format.bits_per_sample + 7u) / 8u * 8u);
    header.samples_offset = chunk + chunk_header_bytes;
    const std::uint64_t present = source.length - header.samples_offset;
    // Streaming writers declare the largest size when they do not know the real one; samples
    // beyond it cannot be described by any RIFF file, and cutting them would lose sound.
    if (declared_bytes == largest_chunk_bytes && present > largest_chunk_bytes) {
        return fault(Fault::too_large);
    }
    header.data_bytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(declared_bytes, present));
    const std::uint32_t frame_bytes = format.channels * (header.bits_per_sample / 8u);
    if (header.data_bytes == 0 || header.data_bytes < frame_bytes) {
        return fault(Fault::corrupted_or_empty);
    }
    return header;
}
