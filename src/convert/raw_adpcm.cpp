#include "convert/raw_adpcm.hpp"

#include "convert/container_signature.hpp"
#include "convert/naming.hpp"
#include "ksm_codec/image_layout.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::uint32_t assumed_sample_rate = 44100;
constexpr std::uint32_t bits_per_coded_sample = 4;

bool names_mono_file(const char* name) {
    const char* extension = find_extension(name);
    return extension != nullptr && (equal_ignoring_ascii_case(extension, ".adp") ||
                                    equal_ignoring_ascii_case(extension, ".wad"));
}

} // namespace

Fault describe_raw_adpcm(const char* input_name, std::uint64_t length, SoundInfo& sound) {
    sound.format_tag = wave_format_ima_adpcm;
    sound.sample_rate = assumed_sample_rate;
    sound.bits_per_sample = bits_per_coded_sample;
    sound.channel_count = names_mono_file(input_name) ? 1 : 2;

    if (length > UINT32_MAX ||
        decompression_image_bytes(length, sound.channel_count) > riff_file_bytes_max) {
        return Fault::too_large;
    }
    // Too short for one sample per channel: nothing to decode, though the file is not empty (an
    // empty one fails on its read).
    if (length != 0 && adpcm_decoded_frame_count(length, sound.channel_count) == 0) {
        return Fault::corrupted_or_empty;
    }
    sound.data_bytes = static_cast<std::uint32_t>(length);
    // Informational only, and wraps for the largest files as the 32-bit field must.
    sound.sample_count = sound.data_bytes * sound.channel_count * 2;
    sound.block_bytes =
        static_cast<std::uint32_t>(adpcm_block_bytes_per_channel * sound.channel_count);
    return Fault::none;
}

Fault refuse_known_container(const ByteSource& source) {
    std::array<std::uint8_t, container_signature_bytes> first_bytes{};
    const std::size_t read =
        source.read_at(source.context, 0, first_bytes.data(), first_bytes.size());
    return container_fault(recognise_container(std::span(first_bytes.data(), read)));
}
