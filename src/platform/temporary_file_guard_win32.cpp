#include "platform/temporary_file_guard.hpp"

#include "platform/platform_files.hpp"

#include <atomic>
#include <windows.h>

namespace {

// Read by the handler, which runs on a thread of its own.
std::atomic<const char*> guarded_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Held while a temporary file is made and named; the handler waits for it.
SRWLOCK creation_lock = SRWLOCK_INIT;

// Runs on a thread of its own while the run goes on. The temporary file is created shareable
// for deletion, so it can be removed while the run still holds it open; it disappears when the
// process ends, which happens here at once: no exit clean-up may run beside the run.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        AcquireSRWLockExclusive(&creation_lock);
        remove_guarded_file();
        TerminateProcess(GetCurrentProcess(), 1);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void install_interrupt_cleanup() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::FILE* create_guarded_file(const char* path) {
    AcquireSRWLockExclusive(&creation_lock);
    std::FILE* file = create_new_file(path);
    if (file != nullptr) {
        guard_temporary_file(path);
    }
    ReleaseSRWLockExclusive(&creation_lock);
    return file;
}

void guard_temporary_file(const char* path) {
    guarded_path.store(path);
}

void remove_guarded_file() {
    const char* path = guarded_path.exchange(nullptr);
    if (path != nullptr) {
        DeleteFileA(path);
    }
}
