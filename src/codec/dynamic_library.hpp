// A thin layer over the system's dynamic loader: LoadLibrary/GetProcAddress/FreeLibrary on
// Windows, dlopen/dlsym/dlclose elsewhere.
#pragma once

// Loads the library `file_name` from the directory that holds the running executable, never
// from the current directory or a search path, so a library planted beside the user's files is
// never run. Returns null on failure.
void* load_library_beside_executable(const char* file_name);

// Looks up an exported function by name. A stdcall-decorated name ("_Name@12") that is not
// exported as such also finds the plain "Name", which is how such functions are exported where
// the calling convention has no decoration. Returns null when neither is exported.
void* find_library_function(void* library, const char* decorated_name);

void unload_library(void* library);

// The exported symbol spelled exactly `name`, or null. Each platform's loader provides it;
// find_library_function builds the decorated-name fallback on it.
void* find_exported_symbol(void* library, const char* name);
