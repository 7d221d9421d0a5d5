#include "convert/interrupt_cleanup.hpp"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Read by the handler, which may run at any moment (on Windows on a thread of its own).
std::atomic<const char*> guarded_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

} // namespace

void guard_temporary_file(const char* path) {
    guarded_path.store(path);
}

void remove_guarded_file() {
    const char* path = guarded_path.exchange(nullptr);
    if (path != nullptr) {
#if defined(_WIN32)
        DeleteFileA(path);
#else
        unlink(path);
#endif
    }
}
