#include "platform/temporary_file_guard.hpp"

#include "platform/platform_files.hpp"

#include <atomic>
#include <windows.h>

namespace {

// Read by the handler, which runs on a thread of its own.
std::atomic<const char*> guarded_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// Held while the guarded name and its file change together; the handler waits for it.
SRWLOCK guard_lock = SRWLOCK_INIT;

// Runs on a thread of its own while the run goes on. The temporary file is created shareable
// for deletion, so it can be removed while the run still holds it open; it disappears when the
// process ends, which happens here at once: no exit clean-up may run beside the run.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        AcquireSRWLockExclusive(&guard_lock);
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

std::FILE* create_guarded_file(const char* path, bool replacing) {
    AcquireSRWLockExclusive(&guard_lock);
    std::FILE* file = create_new_file(path, replacing);
    if (file != nullptr) {
        guard_temporary_file(path);
    }
    ReleaseSRWLockExclusive(&guard_lock);
    return file;
}

void remove_guarded_file() {
    if (const char* path = guarded_path.exchange(nullptr)) {
        DeleteFileA(path);
    }
}

void guard_temporary_file(const char* path) {
    guarded_path.store(path);
}

void remove_guarded_temporary_file(const char* path) {
    AcquireSRWLockExclusive(&guard_lock);
    DeleteFileA(path);
    guard_temporary_file(nullptr);
    ReleaseSRWLockExclusive(&guard_lock);
}
