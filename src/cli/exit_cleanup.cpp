/*
 * Keeps a pointer to the run's RunState, so that the atexit handler, which takes no arguments, can
 * reach what the run holds. release_at_exit relies on register_exit_cleanup having run first.
 */
#include "cli/exit_cleanup.hpp"

#include "binding/codec_binding.hpp"
#include "convert/safe_output.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

RunState* registered_run = nullptr;

} // namespace

void register_exit_cleanup(RunState& run) {
    registered_run = &run;
    std::atexit(release_at_exit);
}

void discard_unfinished_output() {
    if (registered_run != nullptr) {
        discard_safe_output(registered_run->output);
    }
}

void release_at_exit() {
    RunState& run = *registered_run;
    unbind_codec(run.codec);
    // std::free of null does nothing, so this holds when no data was loaded; nulling the pointer
    // afterwards keeps a second release from freeing it again.
    std::free(const_cast<void*>(run.plan.sound.data));
    run.plan.sound.data = nullptr;
    if (run.input != nullptr) {
        std::fclose(run.input);
        run.input = nullptr;
    }
    discard_safe_output(run.output);
}
