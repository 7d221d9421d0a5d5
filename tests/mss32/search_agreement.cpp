#include "search_agreement.hpp"

#include "mss32/block_search.hpp"
#include "support/reference_ima.hpp"
#include "support/signals.hpp"
#include "support/synthetic_sound.hpp"

#include <vector>

// Ties between equal errors count too: silence and sound of a few levels are full of them, and
// full scale sends paths to the clamp, which the vector code leaves to the plain one. Each block
// is searched against its greedy bound and against a loose one, which keeps many more paths,
// enough for several groups of lanes.
SearchAgreement compare_search_instruction_sets() {
    const std::vector<std::vector<std::int16_t>> signals = {music_like_frames(13000, 1, 21),
                                                            speech_like_frames(13000, 1, 22),
                                                            square_frames(6500, 20),
                                                            sweep_frames(6500),
                                                            random_walk_frames(6500, 23),
                                                            noise_frames(6500, 1, 2, 24),
                                                            std::vector<std::int16_t>(1300, 0),
                                                            noise_frames(6500, 1, 32767, 25)};
    BlockSearchScratch plain;
    plain.instruction_set = SearchInstructionSet::portable;
    BlockSearchScratch other;
    SearchAgreement agreement;
    for (std::size_t s = 0; s < signals.size(); ++s) {
        const std::vector<std::int16_t>& signal = signals[s];
        const std::vector<std::int64_t> greedy_errors = block_squared_errors(
            signal, reference_decode(reference_greedy_encode(signal, 1), 1), 1);
        for (std::size_t block = 0; block < greedy_errors.size(); ++block) {
            const std::int16_t* samples = signal.data() + block * frames_per_block;
            for (const std::int64_t bound : {greedy_errors[block], 4 * greedy_errors[block] + 64}) {
                ChannelBlockCode expected;
                const bool found = search_channel_block(samples, bound, plain, expected);
                for (const SearchInstructionSet instruction_set :
                     available_search_instruction_sets()) {
                    other.instruction_set = instruction_set;
                    ChannelBlockCode code;
                    const bool other_found = search_channel_block(samples, bound, other, code);
                    if (other_found != found || (found && (code.step_index != expected.step_index ||
                                                           code.nibbles != expected.nibbles))) {
                        agreement.first_difference =
                            "instruction set " + std::to_string(static_cast<int>(instruction_set)) +
                            ", signal " + std::to_string(s) + ", block " + std::to_string(block) +
                            ", bound " + std::to_string(bound);
                        return agreement;
                    }
                    ++agreement.compared;
                }
            }
        }
    }
    return agreement;
}
