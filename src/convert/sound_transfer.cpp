/*
 * Loads the sound's sample bytes from the input and stores the finished output; any failure ends
 * the run through fatal_error with the input's or output's name.
 */
#include "convert/sound_transfer.hpp"

#include "cli/fatal_error.hpp"
#include "cli/messages.hpp"
#include "ksm_platform/whole_sound_memory.hpp"

#include <cstdlib>

void load_sound_data(RunState& run) {
    const std::uint32_t byte_count = run.sound.data_bytes;
    if (byte_count == 0) {
        fatal_error(text::kReadFailed, run.input_name.text);
    }
    void* block = allocate_whole_sound(byte_count);
    if (block == nullptr) {
        fatal_error(text::kOutOfMemory, run.input_name.text);
    }
    // Stored before the read, so the block belongs to the run even when reading fails.
    run.sound.data = block;
    if (std::fread(block, byte_count, 1, run.input) != 1) {
        fatal_error(text::kReadFailed, run.input_name.text);
    }
}

void store_output(RunState& run, const void* bytes, std::size_t byte_count) {
    if (!write_safe_output(run.output, bytes, byte_count) || !commit_safe_output(run.output)) {
        fatal_error(text::kWriteFailed, run.output_name.text);
    }
}
