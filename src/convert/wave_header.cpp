#include "convert/wave_header.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "convert/file_positions.hpp"
#include "ksm_codec/little_endian.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kCanonicalHeaderBytes = 44;
constexpr std::uint64_t kFormatChunkSizeOffset = 16;
constexpr std::uint64_t kFormatFieldsOffset = 20;
constexpr std::uint32_t kPlainFormatBytes = 16;
constexpr std::uint32_t kExtensibleFormatBytes = 40;
constexpr std::uint64_t kChunkHeaderBytes = 8;

constexpr std::uint16_t kPcmTag = 1;
// Tools write this tag for more than two channels or more than 16 bits; a sub-format GUID then
// says what the samples are.
constexpr std::uint16_t kExtensibleTag = 0xFFFE;
constexpr std::size_t kSubFormatOffset = 24;
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// The format chunk's fields, from its first bytes.
struct WaveFormatFields {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t samples_per_second;
    std::uint32_t average_bytes_per_second;
    std::uint16_t block_alignment;
    std::uint16_t bits_per_sample;
};

WaveFormatFields parse_format_fields(const std::uint8_t* bytes) {
    return {read_u16_le(bytes),     read_u16_le(bytes + 2),  read_u32_le(bytes + 4),
            read_u32_le(bytes + 8), read_u16_le(bytes + 12), read_u16_le(bytes + 14)};
}

bool read_at(std::FILE* file, std::uint64_t offset, void* bytes, std::size_t byte_count) {
    return seek_to(file, offset) && std::fread(bytes, byte_count, 1, file) == 1;
}

bool is_pcm(const WaveFormatFields& fields, const std::uint8_t* format_chunk,
            std::uint32_t format_bytes) {
    if (fields.format_tag == kPcmTag) {
        return true;
    }
    return fields.format_tag == kExtensibleTag && format_bytes >= kExtensibleFormatBytes &&
           std::memcmp(format_chunk + kSubFormatOffset, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
}

} // namespace

void read_wave_header(RunState& run) {
    const char* name = run.input_name.text;
    std::FILE* input = run.input;
    const std::uint64_t length = file_length(input);
    if (length < kCanonicalHeaderBytes) {
        fatal_error(text::kCorruptedOrEmpty, name);
    }

    // The RIFF size is not trusted: many writers leave it wrong.
    std::uint8_t start[20];
    read_at(input, 0, start, sizeof start);
    std::memset(start + 4, ' ', 4);
    const std::uint32_t format_bytes = read_u32_le(start + kFormatChunkSizeOffset);
    if (std::memcmp(start, "RIFF    WAVEfmt ", 16) != 0 || format_bytes < kPlainFormatBytes) {
        fatal_error(text::kInvalidWave, name);
    }

    std::uint8_t format_chunk[kExtensibleFormatBytes] = {};
    const std::uint32_t format_read = std::min(format_bytes, kExtensibleFormatBytes);
    if (!read_at(input, kFormatFieldsOffset, format_chunk, format_read)) {
        fatal_error(text::kInvalidWave, name);
    }
    const WaveFormatFields fields = parse_format_fields(format_chunk);
    if (!is_pcm(fields, format_chunk, format_bytes)) {
        fatal_error(text::kAlreadyCompressed, name);
    }
    if (fields.channels == 0) {
        fatal_error(text::kInvalidWave, name);
    }
    run.sound.format_tag = kPcmTag;
    run.sound.sample_rate = fields.samples_per_second;
    run.sound.bits_per_sample = fields.bits_per_sample;
    run.sound.channel_count = fields.channels;

    // Other chunks (LIST, fact, ...) may stand between the format chunk and the samples.
    std::uint64_t chunk = kFormatFieldsOffset + format_bytes + (format_bytes & 1);
    std::uint8_t chunk_header[kChunkHeaderBytes];
    for (;;) {
        if (!read_at(input, chunk, chunk_header, sizeof chunk_header)) {
            fatal_error(text::kInvalidWave, name);
        }
        const std::uint32_t chunk_bytes = read_u32_le(chunk_header + 4);
        if (std::memcmp(chunk_header, "data", 4) == 0) {
            break;
        }
        chunk += kChunkHeaderBytes + chunk_bytes + (chunk_bytes & 1);
    }

    const std::uint64_t samples_start = chunk + kChunkHeaderBytes;
    const std::uint64_t present = length > samples_start ? length - samples_start : 0;
    run.sound.data_bytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(read_u32_le(chunk_header + 4), present));
    const std::uint32_t frame_bytes = fields.channels * ((fields.bits_per_sample + 7u) / 8u);
    if (run.sound.data_bytes == 0 || run.sound.data_bytes < frame_bytes) {
        fatal_error(text::kCorruptedOrEmpty, name);
    }
    seek_to(input, samples_start);
}
