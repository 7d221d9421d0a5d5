#include "platform/console.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Puts one end of a new pipe under `stream` and closes the other: reading then finds the end at
// once, and writing fails (SIGPIPE is ignored) instead of waiting for a reader.
bool attach_pipe_end(int stream) {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    const int kept = stream == STDIN_FILENO ? ends[0] : ends[1];
    const int dropped = stream == STDIN_FILENO ? ends[1] : ends[0];
    // pipe may have put the dropped end under `stream` itself: dup2 then replaces it.
    const bool placed = kept == stream || dup2(kept, stream) == stream;
    if (kept != stream) {
        close(kept);
    }
    if (dropped != stream) {
        close(dropped);
    }
    return placed;
}

} // namespace

void attach_missing_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor, which is this one.
            const int null_device = open("/dev/null", O_RDWR);
            if (null_device >= 0 && null_device != stream) {
                close(null_device);
            }
            if (null_device != stream && !attach_pipe_end(stream)) {
                // Nothing can take the stream's place, so any file opened later could.
                _exit(1);
            }
        }
    }
}

bool console_is_interactive() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}
