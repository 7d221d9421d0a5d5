/*
 * Implements the loader layer with dlopen, dlsym and dlclose, finding the executable's directory
 * through /proc/self/exe.
 */
#include "codec/dynamic_library.hpp"

#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

std::string executable_directory() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink writes no terminator, and a length equal to the buffer size may mean a truncated
    // path, so it fails like an error.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
        return {};
    }
    path.resize(static_cast<std::size_t>(length));
    // Keeps the trailing slash; with no slash, rfind gives npos, npos + 1 wraps to 0, and the
    // empty directory makes the load fail.
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

void* load_library_beside_executable(const char* file_name) {
    const std::string directory = executable_directory();
    if (directory.empty()) {
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
    // the first call.
    return dlopen((directory + file_name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_exported_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void unload_library(void* library) {
    dlclose(library);
}
