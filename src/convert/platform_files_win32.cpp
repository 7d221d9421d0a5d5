#include "convert/platform_files.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

std::FILE* open_for_reading(const char* path) {
    return std::fopen(path, "rb");
}

std::FILE* create_new_file(const char* path) {
    // _O_EXCL fails on any existing name instead of truncating it; _O_BINARY keeps the C runtime
    // from writing each 0x0A byte as 0x0D 0x0A.
    const int descriptor = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                 _S_IREAD | _S_IWRITE);
    if (descriptor < 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
        _unlink(path);
    }
    return file;
}

bool writable_or_absent(const char* path) {
    // Opening an existing name for writing without creating or truncating anything answers for
    // read-only files, directories, devices and files another program holds exclusively.
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    CloseHandle(handle);
    return true;
}

bool flush_to_disk(std::FILE* file) {
    // _commit is FlushFileBuffers on the descriptor's handle.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool replace_file(const char* from, const char* to) {
    // Unlike POSIX rename, a plain rename on Windows refuses an existing target. Write-through
    // returns only once the rename itself is on the disk.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
