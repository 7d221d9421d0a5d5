#include "convert/interrupt_cleanup.hpp"

#include <csignal>
#include <initializer_list>

namespace {

extern "C" void on_stop_signal(int number) {
    remove_guarded_file();
    // The handler was reset to the default on entry, and the signal stays blocked until the
    // handler returns: then it ends the process with the status a shell expects for it.
    raise(number);
}

} // namespace

void install_interrupt_cleanup() {
    struct sigaction stop = {};
    stop.sa_handler = on_stop_signal;
    stop.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&stop.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(number, &stop, nullptr);
    }
    // A reader that went away (ksm ... | head -1) must not end the conversion: writes to it fail
    // instead, and console text is never checked.
    signal(SIGPIPE, SIG_IGN);
}
