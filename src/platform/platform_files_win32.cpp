#include "platform/platform_files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

std::FILE* open_for_reading(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    // A named pipe has no length to measure.
    if (file != nullptr &&
        GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)))) == FILE_TYPE_PIPE) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

std::string resolve_links(const char* path) {
    return path;
}

std::FILE* create_new_file(const char* path) {
    // CREATE_NEW fails on any existing name instead of truncating it. Deletion is shared so that
    // the console handler can remove the file while the run holds it. A handle made without
    // security attributes is not inherited.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // _O_BINARY keeps the C runtime from writing each 0x0A byte as 0x0D 0x0A.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        DeleteFileA(path);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
        DeleteFileA(path);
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

bool keep_attributes_of(std::FILE*, const char*) {
    return true;
}

bool flush_to_disk(std::FILE* file) {
    // _commit is FlushFileBuffers on the descriptor's handle.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool replace_file(const char* from, const char* to) {
    // ReplaceFileA keeps the replaced file's attributes, security and creation time. It needs a
    // file to replace; for a new name, and where it refuses, a plain move replaces the name
    // (unlike POSIX rename, a plain rename on Windows refuses an existing target). Write-through
    // returns only once the move itself is on the disk.
    return (GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES &&
            ReplaceFileA(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
           MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
