// In WebAssembly the extension also comes for its SIMD, four paths side by side. WebAssembly has
// no run-time choice of instructions (a module with SIMD instructions loads only where they
// exist, and every current browser has them), so the plain code stays for the tests that compare
// the two. The lanes compute what the AVX2 extension computes, in the same way, but for the rows
// of nibbles, which come from byte shuffles, one per rank, as WebAssembly has no gather and reads
// from a table lane by lane are slow in WebKit.
#include "mss32/path_extension.hpp"

#include <algorithm>
#include <array>
#include <wasm_simd128.h>

namespace {

using LaneI32 = std::int32_t __attribute__((vector_size(16)));
using LaneU32 = std::uint32_t __attribute__((vector_size(16)));
constexpr std::size_t simd_lane_count = 4;
static_assert(search_lane_count % simd_lane_count == 0);

v128_t as_v128(LaneI32 lanes) {
    return __builtin_bit_cast(v128_t, lanes);
}

LaneI32 as_lanes(v128_t lanes) {
    return __builtin_bit_cast(LaneI32, lanes);
}

v128_t lesser(v128_t a, v128_t b) {
    return wasm_v128_bitselect(b, a, wasm_i64x2_gt(a, b));
}

// The key of no path in the lanes of `skipped` and zero in the others, for lanes 0-1 or 2-3.
v128_t unreached_where(LaneI32 skipped, std::size_t half) {
    const v128_t wide = half == 0 ? wasm_i64x2_extend_low_i32x4(as_v128(skipped))
                                  : wasm_i64x2_extend_high_i32x4(as_v128(skipped));
    return wasm_v128_and(wide, wasm_i64x2_splat(search_unreached));
}

// The step index adjustment of a nibble's magnitude m, computed: -1 below 4, else 2 * (m - 3).
constexpr bool index_adjustment_is_computed() {
    for (unsigned magnitude = 0; magnitude < 8; ++magnitude) {
        const int computed = magnitude < 4 ? -1 : 2 * static_cast<int>(magnitude) - 6;
        if (ima_index_adjust[magnitude] != computed) {
            return false;
        }
    }
    return true;
}
static_assert(index_adjustment_is_computed());

LaneI32 index_adjustment(LaneI32 nibble) {
    return ((2 * (nibble & 7) - 5) & bit_set(nibble, 2)) - 1;
}

// The bytes of candidate_nibbles' rows for a positive distance, by magnitudes below, one rank a
// vector; a negative distance flips the sign bit of each.
constexpr std::array<std::array<std::uint8_t, 16>, search_usual_rank_count> build_rank_nibbles() {
    std::array<std::array<std::uint8_t, 16>, search_usual_rank_count> nibbles{};
    for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
        for (std::size_t below = 0; below <= 8; ++below) {
            nibbles[rank][below] =
                static_cast<std::uint8_t>(candidate_nibbles[2 * below] >> (8 * rank));
        }
    }
    return nibbles;
}

constexpr auto rank_nibbles = build_rank_nibbles();

LaneI32 nibble_rows_of(LaneI32 below, LaneI32 negative) {
    LaneI32 rows = {};
    for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
        const LaneI32 nibble = as_lanes(wasm_i8x16_swizzle(
                                   wasm_v128_load(rank_nibbles[rank].data()), as_v128(below))) &
                               255;
        rows |= nibble << (8 * rank);
    }
    return rows ^ (negative & candidate_sign_bits);
}

Extension extend_paths_simd128(const SearchPaths& paths, const ExtensionRequest& request,
                               BlockSearchScratch& scratch) {
    const std::int32_t sample = request.sample;
    SearchCandidates& candidates = scratch.candidates;
    const LaneI32 lane = {0, 1, 2, 3};
    const v128_t unreached = wasm_i64x2_splat(search_unreached);
    v128_t least_lanes = unreached;
    std::int64_t least = search_unreached;
    bool any_near_clamp = false;
    for (std::size_t first = paths.begin; first < paths.end; first += simd_lane_count) {
        const LaneI32 place = as_lanes(wasm_u32x4_load16x4(paths.place.data() + first));
        const LaneI32 predictor = as_lanes(wasm_v128_load(paths.predictor.data() + first));
        const LaneI32 index = place >> 2;
        const LaneI32 distance = sample - predictor;
        const LaneI32 negative = distance >> 31;
        const auto magnitude = __builtin_bit_cast(LaneU32, (distance ^ negative) - negative);
        const auto step_word =
            __builtin_bit_cast(LaneU32, wasm_v128_load(paths.step_word.data() + first));
        const LaneU32 scale = step_word & 65535U;
        const auto below = as_lanes(wasm_u32x4_min(
            __builtin_bit_cast(v128_t, (magnitude * scale + 32768U) >> 16), wasm_i32x4_splat(8)));
        const auto nibble_rows = nibble_rows_of(below, negative);
        const LaneI32 folded = predictor ^ (predictor >> 31);
        const LaneI32 in_use =
            (lane + static_cast<std::int32_t>(first)) < static_cast<std::int32_t>(paths.end);
        const auto step = __builtin_bit_cast(LaneI32, step_word >> 16);
        const StepLanes<LaneI32> steps = step_lanes(step);
        const LaneI32 near_clamp =
            (folded + largest_difference_lanes(steps) > ima_predictor_max) & in_use;
        const LaneI32 skipped_usual = ~in_use | near_clamp;
        // Second places try only the two nibbles that bracket the sample.
        const LaneI32 skipped_third = skipped_usual | -(place & 1);
        const LaneI32 origin = place << search_link_origin_shift;
        // The paths' keys and the keys of skipped candidates are made again for each rank rather
        // than held: fewer vectors live across the loop, which WebKit's compiler runs faster.
        for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
            const LaneI32 nibble = (nibble_rows >> (8 * rank)) & 255;
            const LaneI32 decoded = decoded_lanes(predictor, steps, nibble);
            const LaneI32 next_index = as_lanes(wasm_i32x4_min(
                wasm_i32x4_max(as_v128(index + index_adjustment(nibble)), wasm_i32x4_splat(0)),
                wasm_i32x4_splat(ima_step_index_max)));
            const LaneI32 miss = sample - decoded;
            // Unsigned, so that the lanes near the clamp, whose keys are replaced, wrap harmlessly.
            const auto miss_bits = __builtin_bit_cast(LaneU32, miss);
            const v128_t square = __builtin_bit_cast(v128_t, miss_bits * miss_bits);
            const std::size_t position = rank * search_lane_capacity + first;
            for (std::size_t half = 0; half < 2; ++half) {
                const v128_t wide_square = half == 0 ? wasm_u64x2_extend_low_u32x4(square)
                                                     : wasm_u64x2_extend_high_u32x4(square);
                const v128_t key = wasm_v128_or(
                    wasm_i64x2_add(
                        wasm_i64x2_add(wasm_v128_load(paths.key.data() + first + 2 * half),
                                       wasm_i64x2_shl(wide_square, search_key_error_shift)),
                        wasm_i64x2_splat(static_cast<std::int64_t>(rank))),
                    unreached_where(rank == 2 ? skipped_third : skipped_usual, half));
                least_lanes = lesser(least_lanes, key);
                wasm_v128_store(candidates.key.data() + position + 2 * half, key);
            }
            wasm_v128_store(candidates.predictor.data() + position, as_v128(decoded));
            wasm_v128_store(candidates.link.data() + position, as_v128(origin | nibble));
            wasm_v128_store(candidates.slot.data() + position,
                            as_v128(2 * next_index - (miss >= 0)));
        }
        for (std::size_t rank = search_usual_rank_count; rank < search_rank_count; ++rank) {
            const std::size_t position = rank * search_lane_capacity + first;
            wasm_v128_store(candidates.key.data() + position, unreached);
            wasm_v128_store(candidates.key.data() + position + 2, unreached);
        }
        if (!wasm_v128_any_true(as_v128(near_clamp))) [[likely]] {
            continue;
        }
        any_near_clamp = true;
        extend_near_clamp_lanes<simd_lane_count>(paths, first, near_clamp, nibble_rows, sample,
                                                 candidates, least);
    }
    least = std::min(
        {least, wasm_i64x2_extract_lane(least_lanes, 0), wasm_i64x2_extract_lane(least_lanes, 1)});
    return vector_extension_result(paths, request, scratch, any_near_clamp, least);
}

} // namespace

SearchInstructionSet fastest_search_instruction_set() {
    return SearchInstructionSet::simd128;
}

std::vector<SearchInstructionSet> available_search_instruction_sets() {
    return {SearchInstructionSet::portable, SearchInstructionSet::simd128};
}

Extension extend_paths(SearchInstructionSet instruction_set, const SearchPaths& paths,
                       const ExtensionRequest& request, BlockSearchScratch& scratch) {
    if (instruction_set == SearchInstructionSet::simd128) {
        return extend_paths_simd128(paths, request, scratch);
    }
    return extend_paths_portable(paths, request, scratch);
}
