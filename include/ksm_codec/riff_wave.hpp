// The RIFF WAVE layout that the tool's header parser and silence cut and the codec library's
// images share: the RIFF header, chunk headers and the format chunk's fields, each at a fixed
// offset from where its structure begins, read and written through the little-endian helpers.
#pragma once

#include "ksm_codec/little_endian.hpp"

#include <cstddef>
#include <cstdint>

// The RIFF header: "RIFF", the length of everything after these 8 bytes, "WAVE".
inline constexpr std::size_t riff_size_offset = 4;
inline constexpr std::size_t riff_form_offset = 8;
inline constexpr std::size_t riff_header_bytes = 12;
// What the RIFF size leaves out: the identifier and the size itself.
inline constexpr std::size_t riff_size_excluded_bytes = 8;

// A chunk: its identifier, the length of its body, the body, and a pad byte after an odd body.
inline constexpr std::size_t chunk_size_offset = 4;
inline constexpr std::size_t chunk_header_bytes = 8;

constexpr std::uint64_t padded_chunk_bytes(std::uint32_t body_bytes) {
    return std::uint64_t{body_bytes} + (body_bytes & 1U);
}

// The format chunk follows the RIFF header at once: the files written here put it there, and
// the tool accepts no other place.
inline constexpr std::size_t format_chunk_offset = riff_header_bytes;
inline constexpr std::size_t format_fields_offset = format_chunk_offset + chunk_header_bytes;

// The format chunk's body: 16 bytes of fields, then, for some formats, a 16-bit count of extra
// bytes and the extra bytes themselves.
inline constexpr std::uint32_t plain_format_bytes = 16;
inline constexpr std::size_t format_extra_size_field = 16;

inline constexpr std::uint16_t wave_format_pcm = 1;
inline constexpr std::uint16_t wave_format_ima_adpcm = 0x11;
// Writers use this tag for more than two channels or more than 16 bits; the extensible body of
// 40 bytes then names the real format by a sub-format GUID at byte 24.
inline constexpr std::uint16_t wave_format_extensible = 0xFFFE;
inline constexpr std::uint32_t extensible_format_bytes = 40;
inline constexpr std::size_t extensible_sub_format_field = 24;
inline constexpr std::uint8_t extensible_pcm_sub_format[16] = {
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// The 16 bytes of fields every format chunk begins with.
struct WaveFormat {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t bytes_per_second = 0;
    std::uint16_t block_align = 0; // bytes per frame; for ADPCM, per block
    std::uint16_t bits_per_sample = 0;
};

inline WaveFormat read_wave_format(const std::uint8_t* fields) {
    return {read_u16_le(fields),     read_u16_le(fields + 2),  read_u32_le(fields + 4),
            read_u32_le(fields + 8), read_u16_le(fields + 12), read_u16_le(fields + 14)};
}

inline void write_wave_format(std::uint8_t* fields, const WaveFormat& format) {
    write_u16_le(fields, format.format_tag);
    write_u16_le(fields + 2, format.channels);
    write_u32_le(fields + 4, format.sample_rate);
    write_u32_le(fields + 8, format.bytes_per_second);
    write_u16_le(fields + 12, format.block_align);
    write_u16_le(fields + 14, format.bits_per_sample);
}

inline void write_chunk_header(std::uint8_t* chunk, const char (&id)[fourcc_bytes + 1],
                               std::uint32_t body_bytes) {
    write_fourcc(chunk, id);
    write_u32_le(chunk + chunk_size_offset, body_bytes);
}

// The RIFF header of a file of `file_bytes` bytes and the header of its format chunk, whose
// body of `format_bytes` bytes begins with `format`'s fields.
inline void write_riff_and_format(std::uint8_t* file, std::uint32_t file_bytes,
                                  std::uint32_t format_bytes, const WaveFormat& format) {
    write_chunk_header(file, "RIFF",
                       file_bytes - static_cast<std::uint32_t>(riff_size_excluded_bytes));
    write_fourcc(file + riff_form_offset, "WAVE");
    write_chunk_header(file + format_chunk_offset, "fmt ", format_bytes);
    write_wave_format(file + format_fields_offset, format);
}
