#include "platform/console.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void attach_missing_standard_streams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor, which is this one.
            const int null_device = open("/dev/null", O_RDWR);
            if (null_device >= 0 && null_device != stream) {
                close(null_device);
            }
        }
    }
}

bool console_is_interactive() {
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}
