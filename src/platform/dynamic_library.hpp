// A thin layer over the system's dynamic loader: LoadLibrary/GetProcAddress/FreeLibrary on
// Windows, dlopen/dlsym/dlclose elsewhere.
#pragma once

#include <string>

// Loads the library `file_name` from the directory that holds the running executable, never
// from the current directory or a search path, so a library planted beside the user's files is
// never run. Returns null on failure.
void* load_library_beside_executable(const char* file_name);

// Looks up an exported function by name. A stdcall-decorated name ("_Name@12") that is not
// exported as such also finds the plain "Name", which is how such functions are exported where
// the calling convention has no decoration. Returns null when neither is exported.
void* find_library_function(void* library, const char* decorated_name);

void unload_library(void* library);

// Each platform provides the rest; the functions above are built on them.

// The directory that holds the running executable, with its trailing separator; empty when it
// cannot be found.
std::string executable_directory();

// Loads the library at the full path `path`, and its own dependencies from its directory; null
// on failure.
void* load_library_at(const std::string& path);

// The exported symbol spelled exactly `name`, or null.
void* find_exported_symbol(void* library, const char* name);
