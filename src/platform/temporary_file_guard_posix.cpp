#include "platform/temporary_file_guard.hpp"

#include "platform/platform_files.hpp"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

// Read by the handler, which may run at any moment.
std::atomic<const char*> guarded_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
    for (const int number : kStopSignals) {
        sigaction(number, &stop, nullptr);
    }
    // A reader that went away (ksm ... | head -1) must not end the conversion: writes to it fail
    // instead, and console text is never checked.
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) then makes the write fail with EFBIG, which is reported and
    // cleaned up like a full disk, instead of killing the run silently.
    signal(SIGXFSZ, SIG_IGN);
}

std::FILE* create_guarded_file(const char* path) {
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    for (const int number : kStopSignals) {
        sigaddset(&stops, number);
    }
    // Only this thread runs while outputs are created, so holding the signals here holds them
    // for the process; one that arrives meanwhile is handled once they are let through.
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    std::FILE* file = create_new_file(path);
    if (file != nullptr) {
        guard_temporary_file(path);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return file;
}

void guard_temporary_file(const char* path) {
    guarded_path.store(path);
}

void remove_guarded_file() {
    const char* path = guarded_path.exchange(nullptr);
    if (path != nullptr) {
        unlink(path);
    }
}
