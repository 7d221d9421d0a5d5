#include "platform/console.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

bool is_console(DWORD standard_handle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standard_handle), &mode) != 0;
}

} // namespace

void attach_missing_standard_streams() {
    // A stream without a handle keeps its descriptor free, and the runtime would give it to the
    // next file opened.
    for (int stream = 0; stream <= 2; ++stream) {
        const intptr_t handle = _get_osfhandle(stream);
        if (handle == -1 || handle == -2) {
            const int null_device = _open("NUL", _O_RDWR | _O_BINARY);
            if (null_device >= 0 && null_device != stream) {
                _dup2(null_device, stream);
                _close(null_device);
            }
        }
    }
}

bool console_is_interactive() {
    return is_console(STD_INPUT_HANDLE) && is_console(STD_OUTPUT_HANDLE);
}
