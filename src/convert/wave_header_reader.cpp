#include "convert/wave_header_reader.hpp"

#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kCanonicalHeaderBytes = 44;
constexpr std::size_t kTagBytes = 4;
constexpr std::size_t kWaveTagOffset = 8;
constexpr std::size_t kFormatChunkSizeOffset = 16;
constexpr std::uint64_t kFormatFieldsOffset = 20;
constexpr std::uint32_t kPlainFormatBytes = 16;
constexpr std::uint32_t kExtensibleFormatBytes = 40;
constexpr std::uint64_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kLargestChunkBytes = UINT32_MAX;

constexpr std::uint16_t kPcmTag = 1;
constexpr std::uint16_t kWidestSampleBits = 32;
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

bool read_exactly(const ByteSource& source, std::uint64_t offset, void* bytes,
                  std::size_t byte_count) {
    return source.read_at(source.context, offset, bytes, byte_count) == byte_count;
}

bool is_pcm(const WaveFormatFields& fields, const std::uint8_t* format_chunk,
            std::uint32_t format_bytes) {
    if (fields.format_tag == kPcmTag) {
        return true;
    }
    return fields.format_tag == kExtensibleTag && format_bytes >= kExtensibleFormatBytes &&
           std::memcmp(format_chunk + kSubFormatOffset, kPcmSubFormat, sizeof kPcmSubFormat) == 0;
}

// Chunk headers are read through a window of the file, so a walk over many small chunks costs
// one read per window rather than one per chunk.
struct ChunkWindow {
    static constexpr std::size_t kBytes = 64 * 1024;
    std::uint8_t bytes[kBytes];
    std::uint64_t start = 0;
    std::size_t held = 0;
};

// The 8-byte header of the chunk at `offset`, or null when the file cannot give it.
const std::uint8_t* chunk_header_at(const ByteSource& source, ChunkWindow& window,
                                    std::uint64_t offset) {
    if (offset < window.start || offset - window.start + kChunkHeaderBytes > window.held) {
        window.start = offset;
        window.held = source.read_at(source.context, offset, window.bytes, ChunkWindow::kBytes);
        if (window.held < kChunkHeaderBytes) {
            return nullptr;
        }
    }
    return window.bytes + (offset - window.start);
}

// Chunk identifiers are four printable ASCII characters (spaces pad short ones). Anything else,
// a run of zeros above all, is no chunk: the walk has left the file's structure.
bool is_chunk_id(const std::uint8_t* id) {
    return std::all_of(id, id + kTagBytes, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7e; });
}

WaveHeader fault(Fault what) {
    WaveHeader header;
    header.fault = what;
    return header;
}

} // namespace

WaveHeader parse_wave_header(const ByteSource& source) {
    if (source.length < kCanonicalHeaderBytes) {
        return fault(Fault::corrupted_or_empty);
    }

    // The RIFF size between the two tags is not checked: writers that stream leave it 0 or
    // wrong, and the chunk walk below does not need it.
    std::uint8_t start[kFormatFieldsOffset];
    if (!read_exactly(source, 0, start, sizeof start)) {
        return fault(Fault::invalid_wave);
    }
    const std::uint32_t format_bytes = read_u32_le(start + kFormatChunkSizeOffset);
    if (std::memcmp(start, "RIFF", kTagBytes) != 0 ||
        std::memcmp(start + kWaveTagOffset, "WAVEfmt ", 2 * kTagBytes) != 0 ||
        format_bytes < kPlainFormatBytes) {
        return fault(Fault::invalid_wave);
    }

    std::uint8_t format_chunk[kExtensibleFormatBytes] = {};
    const std::uint32_t format_read = std::min(format_bytes, kExtensibleFormatBytes);
    if (!read_exactly(source, kFormatFieldsOffset, format_chunk, format_read)) {
        return fault(Fault::invalid_wave);
    }
    const WaveFormatFields fields = parse_format_fields(format_chunk);
    if (!is_pcm(fields, format_chunk, format_bytes)) {
        return fault(Fault::already_compressed);
    }
    // A block holds 36 bytes per channel and its size must fit the image's 16-bit field.
    if (fields.channels == 0 || fields.channels > adpcm_channel_count_max ||
        fields.bits_per_sample == 0 || fields.bits_per_sample > kWidestSampleBits) {
        return fault(Fault::invalid_wave);
    }

    // Other chunks (LIST, fact, ...) may stand between the format chunk and the samples. A walk
    // that would leave the file, or that meets bytes that are no chunk, ends at once.
    ChunkWindow window;
    std::uint64_t chunk = kFormatFieldsOffset + format_bytes + (format_bytes & 1);
    std::uint32_t declared_bytes = 0;
    for (;;) {
        if (chunk > source.length || source.length - chunk < kChunkHeaderBytes) {
            return fault(Fault::invalid_wave);
        }
        const std::uint8_t* chunk_header = chunk_header_at(source, window, chunk);
        if (chunk_header == nullptr || !is_chunk_id(chunk_header)) {
            return fault(Fault::invalid_wave);
        }
        declared_bytes = read_u32_le(chunk_header + 4);
        if (std::memcmp(chunk_header, "data", kTagBytes) == 0) {
            break;
        }
        chunk += kChunkHeaderBytes + declared_bytes + (declared_bytes & 1);
    }

    WaveHeader header;
    header.format_tag = kPcmTag;
    header.channels = fields.channels;
    header.sample_rate = fields.samples_per_second;
    // A width that is no whole number of bytes (12, 20 bits) is stored left-justified in the
    // next whole byte: coded as that container, such sound loses nothing.
    header.bits_per_sample = static_cast<std::uint16_t>((fields.bits_per_sample + 7u) / 8u * 8u);
    header.samples_offset = chunk + kChunkHeaderBytes;
    const std::uint64_t present = source.length - header.samples_offset;
    // Streaming writers declare the largest size when they do not know the real one; samples
    // beyond it cannot be described by any RIFF file, and cutting them would lose sound.
    if (declared_bytes == kLargestChunkBytes && present > kLargestChunkBytes) {
        return fault(Fault::too_large);
    }
    header.data_bytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(declared_bytes, present));
    const std::uint32_t frame_bytes = fields.channels * (header.bits_per_sample / 8u);
    if (header.data_bytes == 0 || header.data_bytes < frame_bytes) {
        return fault(Fault::corrupted_or_empty);
    }
    return header;
}

ByteSource memory_source(MemoryBytes& memory) {
    const ReadAt read_memory = [](void* context, std::uint64_t offset, void* bytes,
                                  std::size_t byte_count) -> std::size_t {
        const MemoryBytes& from = *static_cast<const MemoryBytes*>(context);
        if (offset >= from.byte_count) {
            return 0;
        }
        const std::size_t available = from.byte_count - static_cast<std::size_t>(offset);
        const std::size_t copied = std::min(byte_count, available);
        std::memcpy(bytes, from.bytes + offset, copied);
        return copied;
    };
    return {read_memory, &memory, memory.byte_count};
}
