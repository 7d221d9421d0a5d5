#include "convert/raw_adpcm.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "convert/file_access.hpp"

#include <cstdint>

namespace {

constexpr std::uint32_t kImaAdpcmTag = 17;
constexpr std::uint32_t kAssumedSampleRate = 44100;
constexpr std::uint32_t kBitsPerCodedSample = 4;
constexpr std::uint32_t kBlockBytesPerChannel = 36;
constexpr std::uint64_t kFramesPerBlock = 65;
constexpr std::uint64_t kWaveHeaderBytes = 44;
constexpr std::uint64_t kLargestRiffFile = UINT32_MAX;

bool names_mono_file(const char* name) {
    const char* extension = find_extension(name);
    return extension != nullptr && (equal_ignoring_ascii_case(extension, ".adp") ||
                                    equal_ignoring_ascii_case(extension, ".wad"));
}

} // namespace

std::uint64_t decoded_wave_bytes(std::uint64_t adpcm_bytes, std::uint32_t channel_count) {
    const std::uint64_t block_bytes = kBlockBytesPerChannel * channel_count;
    const std::uint64_t group_bytes = 4ull * channel_count;
    const std::uint64_t partial = adpcm_bytes % block_bytes;
    std::uint64_t frames = adpcm_bytes / block_bytes * kFramesPerBlock;
    if (partial >= group_bytes) {
        frames += 1 + (partial - group_bytes) / group_bytes * 8;
    }
    return kWaveHeaderBytes + frames * 2 * channel_count;
}

void describe_raw_adpcm(RunState& run) {
    SoundInfo& sound = run.sound;
    sound.format_tag = kImaAdpcmTag;
    sound.sample_rate = kAssumedSampleRate;
    sound.bits_per_sample = kBitsPerCodedSample;
    sound.channel_count = names_mono_file(run.input_name.text) ? 1 : 2;

    const std::uint64_t length = file_length(run.input);
    if (length > UINT32_MAX || decoded_wave_bytes(length, sound.channel_count) > kLargestRiffFile) {
        fatal_error(text::kTooLarge, run.input_name.text);
    }
    // Too short for one sample per channel: nothing to decode, though the file is not empty (an
    // empty one fails on its read).
    if (length != 0 && decoded_wave_bytes(length, sound.channel_count) == kWaveHeaderBytes) {
        fatal_error(text::kCorruptedOrEmpty, run.input_name.text);
    }
    sound.data_bytes = static_cast<std::uint32_t>(length);
    // Informational only, and wraps for the largest files as the 32-bit field must.
    sound.sample_count = sound.data_bytes * sound.channel_count * 2;
    sound.block_bytes = kBlockBytesPerChannel * sound.channel_count;
}
