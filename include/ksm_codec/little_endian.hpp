// Little-endian fields of wave files, block headers and the codec's images, and the
// four-character codes that name RIFF chunks, shared by the tool and the codec library. Read and
// written byte by byte, so neither the host's byte order nor alignment matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline std::uint16_t read_u16_le(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t read_u32_le(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::int16_t read_i16_le(const std::uint8_t* bytes) {
    return static_cast<std::int16_t>(read_u16_le(bytes));
}

// A two's-complement value of `byte_count` (1 to 8) bytes, sign-extended: PCM samples of 24 bits
// and other widths without a type of their own.
inline std::int64_t read_signed_le(const std::uint8_t* bytes, std::size_t byte_count) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < byte_count; ++i) {
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    const unsigned unused_bits = static_cast<unsigned>(64 - 8 * byte_count);
    return static_cast<std::int64_t>(bits << unused_bits) >> unused_bits;
}

inline void write_u16_le(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void write_u32_le(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    bytes[2] = static_cast<std::uint8_t>(value >> 16);
    bytes[3] = static_cast<std::uint8_t>(value >> 24);
}

// Four-character codes as the file holds them: four bytes, a shorter name padded with spaces.
inline constexpr std::size_t fourcc_bytes = 4;

inline bool fourcc_equals(const std::uint8_t* bytes, const char (&code)[fourcc_bytes + 1]) {
    return std::memcmp(bytes, code, fourcc_bytes) == 0;
}

inline void write_fourcc(std::uint8_t* bytes, const char (&code)[fourcc_bytes + 1]) {
    std::memcpy(bytes, code, fourcc_bytes);
}
