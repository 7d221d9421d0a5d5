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

bool resolve_links(const char* path, std::string& resolved) {
    resolved = path;
    return true;
}

bool is_same_file(std::FILE* file, const char* path) {
    HANDLE named = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION open_file;
    BY_HANDLE_FILE_INFORMATION named_file;
    const bool same = GetFileInformationByHandle(
                          reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), &open_file) &&
                      GetFileInformationByHandle(named, &named_file) &&
                      open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
                      open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
                      open_file.nFileIndexLow == named_file.nFileIndexLow;
    CloseHandle(named);
    return same;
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
    OVERLAPPED whole_file = {};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &whole_file)) {
        CloseHandle(handle);
        DeleteFileA(path);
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

namespace {

void remove_if_abandoned(const char* path) {
    HANDLE handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    OVERLAPPED whole_file = {};
    FILETIME written;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    const ULONGLONG abandoned_after_ticks = 2ULL * 10'000'000; // 100 ns ticks
    const bool abandoned = LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                      0, MAXDWORD, MAXDWORD, &whole_file) &&
                           GetFileTime(handle, nullptr, nullptr, &written) &&
                           ticks(now) - ticks(written) >= abandoned_after_ticks;
    CloseHandle(handle);
    if (abandoned) {
        DeleteFileA(path);
    }
}

} // namespace

void remove_abandoned_files(const std::string& directory, bool (*is_temporary_name)(const char*)) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((directory + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (is_temporary_name(entry.cFileName)) {
            remove_if_abandoned((directory + entry.cFileName).c_str());
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

Fault check_replaceable(const char* path) {
    // Asked without access first, so that a device is never opened for writing.
    HANDLE probe = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Fault::none
               : error == ERROR_FILENAME_EXCED_RANGE                          ? Fault::name_too_long
                                                                              : Fault::cannot_write;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool plain_file = GetFileType(probe) == FILE_TYPE_DISK &&
                            GetFileInformationByHandle(probe, &information) &&
                            (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(probe);
    if (!plain_file) {
        return Fault::cannot_write;
    }
    // Opening a file for writing without creating or truncating anything answers for read-only
    // files and files another program holds exclusively.
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fault::cannot_write;
    }
    CloseHandle(handle);
    return Fault::none;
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
