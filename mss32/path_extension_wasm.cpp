// In WebAssembly the extension also comes for its SIMD, four paths side by side. WebAssembly has
// no run-time choice of instructions (a module with SIMD instructions loads only where they
// exist, and every current browser has them), so the plain code stays for the tests that compare
// the two. The lanes compute what the AVX2 extension computes, but in a way that suits WebKit's
// compiler, whose code is the slowest of the three browsers' (the page's encode took 2.2 times
// the native tool's time there, against 1.8 to 1.9 in the others): it spends four instructions on
// a shift of lanes by a constant and three on a selection of lanes, and keeps little in vector
// registers. So what a rank's nibble is and does (its bits, its step index adjustment) is read
// from tables by byte shuffles rather than shifted out of the nibble, the sides of zero are
// compared rather than shifted, and the least key is a minimum of doubles. WebAssembly has no
// gather, and reads from a table lane by lane are slow in WebKit.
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

// WebAssembly has no minimum of 64-bit integers, but one of doubles, a single instruction where
// the selection of lanes takes four: with the exponent of 2^52 set above it, a key below 2^52
// reads as the double 2^52 + key, exactly, so such keys compare as these doubles do. Every key
// written lies below 2^52 (a path's error below the bound, a square below 2^32), but for the key
// of no path, which reads as a NaN, and which the minimum passes over. The least starts at the
// largest such double, which no key reaches.
constexpr std::int64_t key_double_exponent = std::int64_t{0x433} << 52;
constexpr std::int64_t key_double_mantissa = (std::int64_t{1} << 52) - 1;
static_assert((((search_largest_block_error + 1 + std::numeric_limits<std::uint32_t>::max())
                << search_key_error_shift) |
               search_key_number_mask) < key_double_mantissa);

// The lesser of `least`, a key as a double, and `key`, as a double.
v128_t lesser(v128_t least, v128_t key) {
    return wasm_f64x2_pmin(least, wasm_v128_or(key, wasm_i64x2_splat(key_double_exponent)));
}

// The key of a lane of the least, the key of no path where no key was less than where it started.
std::int64_t least_key(v128_t least, int lane) {
    const std::int64_t key =
        (lane == 0 ? wasm_i64x2_extract_lane(least, 0) : wasm_i64x2_extract_lane(least, 1)) &
        key_double_mantissa;
    return key == key_double_mantissa ? search_unreached : key;
}

// The key of no path in the lanes of `skipped` and zero in the others, for lanes 0-1 or 2-3.
v128_t unreached_where(LaneI32 skipped, std::size_t half) {
    const v128_t wide = half == 0 ? wasm_i64x2_extend_low_i32x4(as_v128(skipped))
                                  : wasm_i64x2_extend_high_i32x4(as_v128(skipped));
    return wasm_v128_and(wide, wasm_i64x2_splat(search_unreached));
}

// By rank, tables of 16 bytes read by `below` (the count of magnitudes below the distance, 0 to
// 8) with one byte shuffle: the rank's nibble for a positive distance (candidate_nibbles), and
// what it does.
struct RankTables {
    std::array<std::uint8_t, 16> nibble;
    // Twice its step index adjustment, plus two: the step from a slot to the next one's, less one.
    std::array<std::uint8_t, 16> slot_step;
    // All ones where bit k of the nibble is set.
    std::array<std::array<std::uint8_t, 16>, 4> bit;
};

constexpr std::array<RankTables, search_usual_rank_count> build_rank_tables() {
    std::array<RankTables, search_usual_rank_count> tables{};
    for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
        for (std::size_t below = 0; below <= 8; ++below) {
            const auto nibble =
                static_cast<unsigned>(candidate_nibbles[2 * below] >> (8 * rank)) & 255U;
            tables[rank].nibble[below] = static_cast<std::uint8_t>(nibble);
            tables[rank].slot_step[below] =
                static_cast<std::uint8_t>(2 * ima_index_adjust[nibble & 7] + 2);
            for (unsigned bit = 0; bit < 4; ++bit) {
                tables[rank].bit[bit][below] = (nibble >> bit & 1U) != 0 ? 255 : 0;
            }
        }
    }
    return tables;
}

constexpr auto rank_tables = build_rank_tables();

// Whether any of the rank's nibbles for a positive distance is negative (the smallest magnitude
// the other way), which flips the sign of the distance.
constexpr bool rank_has_sign(std::size_t rank) {
    for (std::size_t below = 0; below <= 8; ++below) {
        if ((rank_tables[rank].nibble[below] & ima_sign_bit) != 0) {
            return true;
        }
    }
    return false;
}

// The bytes of `table` at `indexes`, byte by byte; 0 where an index is 16 or more.
LaneI32 read_table(const std::array<std::uint8_t, 16>& table, LaneI32 indexes) {
    return as_lanes(wasm_i8x16_swizzle(wasm_v128_load(table.data()), as_v128(indexes)));
}

// The rows of nibbles (as candidate_nibbles) for the few paths near the clamp.
LaneI32 nibble_rows_of(LaneI32 below_byte, LaneI32 sign) {
    LaneI32 rows = {};
    for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
        rows |= (read_table(rank_tables[rank].nibble, below_byte) ^ sign) << (8 * rank);
    }
    return rows;
}

Extension extend_paths_simd128(const SearchPaths& paths, const ExtensionRequest& request,
                               BlockSearchScratch& scratch) {
    const std::int32_t sample = request.sample;
    SearchCandidates& candidates = scratch.candidates;
    const LaneI32 lane = {0, 1, 2, 3};
    v128_t least_lanes = wasm_i64x2_splat(key_double_exponent | key_double_mantissa);
    std::int64_t least = search_unreached;
    bool any_near_clamp = false;
    for (std::size_t first = paths.begin; first < paths.end; first += simd_lane_count) {
        const LaneI32 place = as_lanes(wasm_u32x4_load16x4(paths.place.data() + first));
        const LaneI32 predictor = as_lanes(wasm_v128_load(paths.predictor.data() + first));
        // The first slot of the path's step index, less one.
        const LaneI32 slot_below = ((place >> 1) & -2) - 1;
        const LaneI32 negative = predictor > sample;
        const auto magnitude =
            __builtin_bit_cast(LaneU32, wasm_i32x4_abs(as_v128(sample - predictor)));
        const auto step_word =
            __builtin_bit_cast(LaneU32, wasm_v128_load(paths.step_word.data() + first));
        const LaneU32 scale = step_word & 65535U;
        const auto below = as_lanes(wasm_u32x4_min(
            __builtin_bit_cast(v128_t, (magnitude * scale + 32768U) >> 16), wasm_i32x4_splat(8)));
        // `below` in every byte of its lane, to read masks, and in the low byte alone, to read
        // numbers.
        const LaneI32 below_bytes = below * 0x01010101;
        const LaneI32 below_byte = below | static_cast<std::int32_t>(0xFFFFFF00U);
        const LaneI32 sign = negative & static_cast<std::int32_t>(ima_sign_bit);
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
        // Unrolled, so that each rank's tables are constants.
#pragma clang loop unroll(full)
        for (std::size_t rank = 0; rank < search_usual_rank_count; ++rank) {
            const RankTables& tables = rank_tables[rank];
            const LaneI32 nibble = read_table(tables.nibble, below_byte) ^ sign;
            const LaneI32 decoded = decoded_lanes(
                predictor, steps,
                NibbleBits<LaneI32>{
                    read_table(tables.bit[2], below_bytes), read_table(tables.bit[1], below_bytes),
                    read_table(tables.bit[0], below_bytes),
                    rank_has_sign(rank) ? negative ^ read_table(tables.bit[3], below_bytes)
                                        : negative});
            // The first slot of the next step index, and the second where the sample does not lie
            // below the decoded value.
            const LaneI32 slot =
                as_lanes(wasm_i32x4_min(
                    wasm_i32x4_max(as_v128(slot_below + read_table(tables.slot_step, below_byte)),
                                   wasm_i32x4_splat(1)),
                    wasm_i32x4_splat(2 * ima_step_index_max + 1))) +
                (decoded > sample);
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
                // Taken here, not at the end of the group, where the compiler would move it and
                // hold all six keys, which WebKit then keeps on the stack.
                __asm__("" : "+r"(least_lanes));
                wasm_v128_store(candidates.key.data() + position + 2 * half, key);
            }
            wasm_v128_store(candidates.predictor.data() + position, as_v128(decoded));
            wasm_v128_store(candidates.link.data() + position, as_v128(origin | nibble));
            wasm_v128_store(candidates.slot.data() + position, as_v128(slot));
        }
        if (!wasm_v128_any_true(as_v128(near_clamp))) [[likely]] {
            continue;
        }
        extend_near_clamp_lanes<simd_lane_count>(paths, first, near_clamp,
                                                 nibble_rows_of(below_byte, sign), sample,
                                                 candidates, least, any_near_clamp);
    }
    least = std::min({least, least_key(least_lanes, 0), least_key(least_lanes, 1)});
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
