#include "platform/platform_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string_view>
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

std::FILE* create_new_file(const char* path, bool) {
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

Fault check_replaceable(const char* path, int& checked_file) {
    // ReplaceFileA takes the attributes from the replaced file as it finds it.
    checked_file = -1;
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

void release_checked_file(int& checked_file) {
    checked_file = -1;
}

bool keep_attributes_of(std::FILE*, int, const char*) {
    return true;
}

bool flush_to_disk(std::FILE* file) {
    // _commit is FlushFileBuffers on the descriptor's handle.
    return std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
}

bool replace_file(std::FILE* file, const char* from, const char* to) {
    // An open file cannot be renamed here, so the run's lock ends before the rename.
    if (std::fclose(file) != 0) {
        return false;
    }
    // ReplaceFileA keeps the replaced file's attributes, security and creation time. It needs a
    // file to replace; for a new name, and where it refuses, a plain move replaces the name
    // (unlike POSIX rename, a plain rename on Windows refuses an existing target). Write-through
    // returns only once the move itself is on the disk.
    return (GetFileAttributesA(to) != INVALID_FILE_ATTRIBUTES &&
            ReplaceFileA(to, from, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
           MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool failed_for_lack_of_space() {
    // The C runtime's writes say ENOSPC; the file functions leave the system's own error.
    const DWORD error = GetLastError();
    return errno == ENOSPC || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

std::string system_file_name(const char* typed) {
    // The system drops trailing dots and spaces from a name's last part, so "voice.adp." and
    // "voice.adp " open voice.adp; a part that is only "." or ".." keeps them.
    std::string name = typed;
    const std::size_t part = name.find_last_of("\\/:") + 1;
    const std::string_view last = std::string_view(name).substr(part);
    if (last == "." || last == "..") {
        return name;
    }
    const std::size_t kept = name.find_last_not_of(". ");
    if (kept != std::string::npos && kept >= part) {
        name.resize(kept + 1);
    }
    return name;
}
