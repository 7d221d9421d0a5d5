// Turns a fuzzer's input into a codec record and the data it describes. The first byte chooses
// an allocation of the call to fail, or none; the next bytes choose the fields, allowed values
// and refused ones alike; the rest is the sound data, copied into a buffer of exactly data_bytes
// so that AddressSanitizer sees any read past its end.
#pragma once

#include "ksm_codec/entry_points.hpp"
#include "ksm_codec/image_layout.hpp"
#include "ksm_codec/little_endian.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KSM_FUZZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KSM_FUZZ_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KSM_FUZZ_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

struct FuzzRecord {
    unsigned failing_allocation = 0; // for fail_allocation: 0 none, n the n-th
    SoundInfo info{};
    std::vector<std::uint8_t> data;
};

inline constexpr std::size_t fuzz_record_choice_bytes = 8;

inline FuzzRecord draw_fuzz_record(const std::uint8_t* input, std::size_t size) {
    FuzzRecord record;
    if (size < fuzz_record_choice_bytes) {
        return record;
    }
    // A quarter of the inputs fail one of the first eight allocations.
    record.failing_allocation = input[0] < 64 ? 1U + input[0] % 8U : 0;
    // Mostly small channel counts; now and then none, the largest accepted or one too many.
    constexpr std::uint32_t channel_counts[] = {0, 1820, 1821, 0xFFFFFFFFU};
    const std::uint8_t channel_choice = input[1];
    record.info.channel_count =
        channel_choice < 240 ? 1U + channel_choice % 8U : channel_counts[channel_choice % 4U];
    constexpr std::uint32_t widths[] = {8, 16, 24, 32, 0, 4, 12, 33};
    record.info.bits_per_sample = widths[input[2] % 8U];
    record.info.format_tag = input[3];
    record.info.sample_rate = read_u32_le(input + 4) & 0xFFFFFFU;
    const std::size_t rest = size - fuzz_record_choice_bytes;
    // Usually all the rest; sometimes a shorter count, so data_bytes is rarely a whole number
    // of frames or blocks.
    const std::size_t data_bytes = input[7] < 128 ? rest : std::min<std::size_t>(rest, input[7]);
    record.data.assign(input + fuzz_record_choice_bytes,
                       input + fuzz_record_choice_bytes + data_bytes);
    record.info.data = record.data.empty() ? nullptr : record.data.data();
    record.info.data_bytes = static_cast<std::uint32_t>(data_bytes);
    return record;
}

// Checks what a call handed back: no image on failure; on success an image at least as long as
// its header, whose RIFF length agrees and, under AddressSanitizer, whose every byte lies in
// memory the library owns.
inline void check_image(std::int32_t result, const void* image, std::uint32_t image_bytes,
                        std::size_t header_bytes) {
    if (result == 0) {
        if (image != nullptr || image_bytes != 0) {
            __builtin_trap();
        }
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    if (bytes == nullptr || image_bytes < header_bytes || std::memcmp(bytes, "RIFF", 4) != 0) {
        __builtin_trap();
    }
#if defined(KSM_FUZZ_ADDRESS_SANITIZER)
    if (__asan_region_is_poisoned(const_cast<std::uint8_t*>(bytes), image_bytes) != nullptr) {
        __builtin_trap();
    }
#endif
    if (read_u32_le(bytes + riff_size_offset) != image_bytes - 8) {
        __builtin_trap();
    }
}
