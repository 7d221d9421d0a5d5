#include "platform/dynamic_library.hpp"

#include <string>
#include <windows.h>

// The directory of the running executable with its trailing backslash. GetModuleFileNameA cuts
// a path that does not fit without failing, so the buffer grows until the path leaves room.
std::string executable_directory() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

void* load_library_at(const std::string& path) {
    // A full path is loaded from that path alone, never from the current directory or PATH; the
    // altered search order makes the library's own dependencies resolve from its directory too.
    return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* find_exported_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload_library(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
