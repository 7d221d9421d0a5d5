// On x86 the extension also comes for AVX2, eight paths side by side, and the processor tells at
// run time which one to use. The eight lanes hold 32-bit values (place, predictor, nibbles,
// differences, misses and their squares, which stay below 2^32 away from the clamp); keys are
// 64-bit, four to a register. Paths near the clamp are left to the plain code. The same code is
// also compiled for AVX-512 (F and VL): its vectors stay 256 bits wide, but with 32 vector
// registers instead of 16 the loop keeps its values in registers rather than spilling them.
#include "mss32/path_extension.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

namespace {

using LaneI32 = std::int32_t __attribute__((vector_size(32)));
using LaneU32 = std::uint32_t __attribute__((vector_size(32)));
using LaneI64 = std::int64_t __attribute__((vector_size(32)));

#define KSM_AVX2 gnu::target("avx2"), gnu::always_inline

template <typename Vector, typename Element>
[[KSM_AVX2]] inline Vector load_lanes(const Element* from) {
    Vector lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

template <typename Vector, typename Element>
[[KSM_AVX2]] inline void store_lanes(Element* to, const Vector& lanes) {
    std::memcpy(to, &lanes, sizeof lanes);
}

// Lanes 0-3 or 4-7 of 32-bit lanes, extended to 64 bits.
[[KSM_AVX2]] inline __m256i signed_half(LaneI32 lanes, int half) {
    const auto all = __builtin_bit_cast(__m256i, lanes);
    return _mm256_cvtepi32_epi64(half == 0 ? _mm256_castsi256_si128(all)
                                           : _mm256_extracti128_si256(all, 1));
}

[[KSM_AVX2]] inline __m256i unsigned_half(LaneU32 lanes, int half) {
    const auto all = __builtin_bit_cast(__m256i, lanes);
    return _mm256_cvtepu32_epi64(half == 0 ? _mm256_castsi256_si128(all)
                                           : _mm256_extracti128_si256(all, 1));
}

// The key of no path in the lanes of `skipped` and zero in the others, for lanes 0-3 or 4-7.
[[KSM_AVX2]] inline __m256i unreached_where(LaneI32 skipped, int half) {
    return _mm256_and_si256(signed_half(skipped, half), _mm256_set1_epi64x(search_unreached));
}

[[KSM_AVX2]] inline __m256i lesser(__m256i a, __m256i b) {
    return _mm256_blendv_epi8(a, b, _mm256_cmpgt_epi64(a, b));
}

// The step index adjustment by the nibble's magnitude, eight to a register (the permutation reads
// only the low three bits of a nibble).
constexpr std::array<std::int32_t, 8> build_index_adjustments() {
    std::array<std::int32_t, 8> adjustments{};
    for (std::size_t magnitude = 0; magnitude < adjustments.size(); ++magnitude) {
        adjustments[magnitude] = ima_index_adjust[magnitude];
    }
    return adjustments;
}

constexpr auto index_adjustments = build_index_adjustments();

// The rows of candidate_nibbles for 0 to 7 magnitudes below and a positive distance, eight to a
// register, so that a permutation picks a path's row; 8 below is the one row left over.
constexpr std::array<std::int32_t, 8> build_positive_nibble_rows() {
    std::array<std::int32_t, 8> rows{};
    for (std::size_t below = 0; below < rows.size(); ++below) {
        rows[below] = candidate_nibbles[2 * below];
    }
    return rows;
}

constexpr auto positive_nibble_rows = build_positive_nibble_rows();

[[KSM_AVX2]] inline LaneI32 permuted(const std::array<std::int32_t, 8>& rows, LaneI32 choice) {
    return __builtin_bit_cast(LaneI32,
                              _mm256_permutevar8x32_epi32(load_lanes<__m256i>(rows.data()),
                                                          __builtin_bit_cast(__m256i, choice)));
}

[[KSM_AVX2]] inline LaneI32 nibble_rows_of(LaneI32 below, LaneI32 negative) {
    const LaneI32 positive =
        below == 8 ? candidate_nibbles[16] : permuted(positive_nibble_rows, below);
    return positive ^ (negative & candidate_sign_bits);
}

[[KSM_AVX2]] inline Extension extend_paths_in_lanes(const SearchPaths& paths,
                                                    const ExtensionRequest& request,
                                                    BlockSearchScratch& scratch) {
    const std::int32_t sample = request.sample;
    SearchCandidates& candidates = scratch.candidates;
    const LaneI32 lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const __m256i unreached = _mm256_set1_epi64x(search_unreached);
    __m256i least_lanes = unreached;
    std::int64_t least = search_unreached;
    bool any_near_clamp = false;
    for (std::size_t first = paths.begin; first < paths.end; first += search_lane_count) {
        const auto place = __builtin_bit_cast(
            LaneI32, _mm256_cvtepu16_epi32(load_lanes<__m128i>(paths.place.data() + first)));
        const auto predictor = load_lanes<LaneI32>(paths.predictor.data() + first);
        const __m256i path_keys_low = load_lanes<__m256i>(paths.key.data() + first);
        const __m256i path_keys_high = load_lanes<__m256i>(paths.key.data() + first + 4);
        const LaneI32 index = place >> 2;
        const LaneI32 distance = sample - predictor;
        const LaneI32 negative = distance >> 31;
        const auto magnitude = __builtin_convertvector((distance ^ negative) - negative, LaneU32);
        const auto step_word = load_lanes<LaneU32>(paths.step_word.data() + first);
        const LaneU32 scale = step_word & 65535U;
        const LaneU32 below_unbounded = (magnitude * scale + 32768U) >> 16;
        const auto below = __builtin_convertvector(
            __builtin_bit_cast(LaneU32,
                               _mm256_min_epu32(__builtin_bit_cast(__m256i, below_unbounded),
                                                _mm256_set1_epi32(8))),
            LaneI32);
        const LaneI32 nibble_rows = nibble_rows_of(below, negative);
        const LaneI32 folded = predictor ^ (predictor >> 31);
        const LaneI32 in_use =
            (lane + static_cast<std::int32_t>(first)) < static_cast<std::int32_t>(paths.end);
        const auto step = __builtin_convertvector(step_word >> 16, LaneI32);
        const StepLanes<LaneI32> steps = step_lanes(step);
        const LaneI32 near_clamp =
            (folded + largest_difference_lanes(steps) > ima_predictor_max) & in_use;
        const LaneI32 skipped_usual = ~in_use | near_clamp;
        // Second places try only the two nibbles that bracket the sample.
        const LaneI32 skipped_third = skipped_usual | -(place & 1);
        // What turns a skipped candidate's key into the key of no path.
        const __m256i unreached_usual_low = unreached_where(skipped_usual, 0);
        const __m256i unreached_usual_high = unreached_where(skipped_usual, 1);
        const __m256i unreached_third_low = unreached_where(skipped_third, 0);
        const __m256i unreached_third_high = unreached_where(skipped_third, 1);
        const LaneI32 origin = place << search_link_origin_shift;
        for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
            const LaneI32 nibble = (nibble_rows >> (8 * rank)) & 255;
            const LaneI32 decoded = decoded_lanes(predictor, steps, nibble_bits(nibble));
            const LaneI32 adjusted = index + permuted(index_adjustments, nibble);
            const auto next_index = __builtin_bit_cast(
                LaneI32, _mm256_max_epi32(_mm256_min_epi32(__builtin_bit_cast(__m256i, adjusted),
                                                           _mm256_set1_epi32(ima_step_index_max)),
                                          _mm256_setzero_si256()));
            const LaneI32 miss = sample - decoded;
            // Unsigned, so that the lanes near the clamp, whose keys are replaced, wrap harmlessly.
            const auto miss_bits = __builtin_convertvector(miss, LaneU32);
            const LaneU32 square = miss_bits * miss_bits;
            const std::size_t position = rank * search_lane_capacity + first;
            for (int half = 0; half < 2; ++half) {
                const __m256i skipped =
                    rank == 2 ? (half == 0 ? unreached_third_low : unreached_third_high)
                              : (half == 0 ? unreached_usual_low : unreached_usual_high);
                const __m256i key = _mm256_or_si256(
                    _mm256_add_epi64(_mm256_add_epi64(half == 0 ? path_keys_low : path_keys_high,
                                                      _mm256_slli_epi64(unsigned_half(square, half),
                                                                        search_key_error_shift)),
                                     _mm256_set1_epi64x(static_cast<std::int64_t>(rank))),
                    skipped);
                least_lanes = lesser(least_lanes, key);
                store_lanes(candidates.key.data() + position + 4 * static_cast<std::size_t>(half),
                            key);
            }
            store_lanes(candidates.predictor.data() + position, decoded);
            store_lanes(candidates.link.data() + position, origin | nibble);
            store_lanes(candidates.slot.data() + position, 2 * next_index - (miss >= 0));
        }
        if (_mm256_testz_si256(__builtin_bit_cast(__m256i, near_clamp),
                               __builtin_bit_cast(__m256i, near_clamp)) != 0) [[likely]] {
            continue;
        }
        extend_near_clamp_lanes<search_lane_count>(paths, first, near_clamp, nibble_rows, sample,
                                                   candidates, least, any_near_clamp);
    }
    // The least of the four lanes, taken in registers: a vector stored and read back lane by lane
    // waits for the store.
    const __m256i least_pairs = lesser(least_lanes, _mm256_permute4x64_epi64(least_lanes, 0x4E));
    const __m256i least_all = lesser(least_pairs, _mm256_shuffle_epi32(least_pairs, 0x4E));
    least = std::min(least, __builtin_bit_cast(LaneI64, least_all)[0]);
    return vector_extension_result(paths, request, scratch, any_near_clamp, least);
}

[[gnu::target("avx2")]] Extension extend_paths_avx2(const SearchPaths& paths,
                                                    const ExtensionRequest& request,
                                                    BlockSearchScratch& scratch) {
    return extend_paths_in_lanes(paths, request, scratch);
}

[[gnu::target("avx512f,avx512vl")]] Extension extend_paths_avx512(const SearchPaths& paths,
                                                                  const ExtensionRequest& request,
                                                                  BlockSearchScratch& scratch) {
    return extend_paths_in_lanes(paths, request, scratch);
}

#undef KSM_AVX2

} // namespace

SearchInstructionSet fastest_search_instruction_set() {
    if (!__builtin_cpu_supports("avx2")) {
        return SearchInstructionSet::portable;
    }
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
               ? SearchInstructionSet::avx512
               : SearchInstructionSet::avx2;
}

std::vector<SearchInstructionSet> available_search_instruction_sets() {
    // A processor with AVX-512 has AVX2 too.
    const SearchInstructionSet fastest = fastest_search_instruction_set();
    std::vector<SearchInstructionSet> sets = {SearchInstructionSet::portable};
    if (fastest != SearchInstructionSet::portable) {
        sets.push_back(SearchInstructionSet::avx2);
    }
    if (fastest == SearchInstructionSet::avx512) {
        sets.push_back(SearchInstructionSet::avx512);
    }
    return sets;
}

Extension extend_paths(SearchInstructionSet instruction_set, const SearchPaths& paths,
                       const ExtensionRequest& request, BlockSearchScratch& scratch) {
    switch (instruction_set) {
    case SearchInstructionSet::avx2:
        return extend_paths_avx2(paths, request, scratch);
    case SearchInstructionSet::avx512:
        return extend_paths_avx512(paths, request, scratch);
    default:
        return extend_paths_portable(paths, request, scratch);
    }
}
