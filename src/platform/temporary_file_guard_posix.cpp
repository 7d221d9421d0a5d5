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

// Every signal whose default action ends the process, but SIGKILL, which cannot be handled, and
// SIGPIPE and SIGXFSZ, which are ignored instead; the real-time signals follow. Signals 32 and 33
// lie below SIGRTMIN because the C library keeps them for its threads: they never reach the
// program.
constexpr int stop_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGPOLL, SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS};

extern "C" void on_stop_signal(int number) {
    remove_guarded_file();
    // The handler was reset to the default on entry, and the signal stays blocked until the
    // handler returns: then it ends the process with the status a shell expects for it.
    raise(number);
}

// Installs the handler for `number` unless the signal was ignored at start (or a runtime such as
// a sanitizer already handles it).
void handle_unless_taken(int number, const struct sigaction& stop) {
    struct sigaction current;
    if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
        sigaction(number, &stop, nullptr);
    }
}

// Holds every signal while the guarded name and its file change together; restores on scope end.
struct HeldSignals {
    sigset_t previous;
    HeldSignals() {
        sigset_t all;
        sigfillset(&all);
        // Only this thread runs while outputs change, so holding the signals here holds them for
        // the process; one that arrives meanwhile is handled once they are let through.
        pthread_sigmask(SIG_BLOCK, &all, &previous);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

} // namespace

void install_interrupt_cleanup() {
    struct sigaction stop = {};
    stop.sa_handler = on_stop_signal;
    stop.sa_flags = static_cast<int>(SA_RESETHAND);
    sigfillset(&stop.sa_mask);
    for (const int number : stop_signals) {
        handle_unless_taken(number, stop);
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        handle_unless_taken(number, stop);
    }
    // A reader that went away (ksm ... | head -1) must not end the conversion: writes to it fail
    // instead, and console text is never checked.
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) then makes the write fail with EFBIG, which is reported and
    // cleaned up like a full disk, instead of killing the run silently.
    signal(SIGXFSZ, SIG_IGN);
}

std::FILE* create_guarded_file(const char* path, bool replacing) {
    const HeldSignals held;
    std::FILE* file = create_new_file(path, replacing);
    if (file != nullptr) {
        guard_temporary_file(path);
    }
    return file;
}

void remove_guarded_file() {
    if (const char* path = guarded_path.exchange(nullptr)) {
        unlink(path);
    }
}

void guard_temporary_file(const char* path) {
    guarded_path.store(path);
}

void remove_guarded_temporary_file(const char* path) {
    const HeldSignals held;
    unlink(path);
    guard_temporary_file(nullptr);
}
