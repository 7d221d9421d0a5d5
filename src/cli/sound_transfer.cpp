/*
 * Moves the bytes of a conversion: the sound's samples from the input into one block that the
 * plan's SoundInfo points at, and the codec's result into the safe output, which is then
 * committed.
 */
#include "cli/sound_transfer.hpp"

#include "ksm_platform/whole_sound_memory.hpp"

Fault load_sound_data(RunState& run) {
    ConversionPlan& plan = run.plan;
    const std::uint32_t byte_count = plan.sound.data_bytes;
    if (byte_count == 0) {
        return Fault::read_failed;
    }
    void* block = allocate_whole_sound(byte_count);
    if (block == nullptr) {
        return Fault::out_of_memory;
    }
    // The block is set in the plan before the read, so the exit clean-up frees it even when the
    // read falls short.
    plan.sound.data = block;
    const std::size_t read =
        plan.input.read_at(plan.input.context, plan.samples_offset, block, byte_count);
    // A short read, such as 1000 of 4000 bytes, counts as read_failed.
    return read == byte_count ? Fault::none : Fault::read_failed;
}

Fault store_output(RunState& run, const void* bytes, std::size_t byte_count) {
    return write_safe_output(run.output, bytes, byte_count) && commit_safe_output(run.output)
               ? Fault::none
               : Fault::write_failed;
}
