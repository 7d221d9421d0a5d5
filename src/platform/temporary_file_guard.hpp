// A run stopped from outside (Ctrl-C, kill, a closed terminal; on Windows also Ctrl-Break and
// closing the console window) ends without the exit clean-up, so the temporary output file is
// removed by the handler itself. The handler does only what is safe inside a signal handler:
// it removes one name prepared beforehand and lets the process end.
#pragma once

// Installs the handlers. On POSIX systems a closed standard output is ignored as well (SIGPIPE):
// the console text is lost, the conversion is not.
void install_interrupt_cleanup();

#include <cstdio>

// Creates `path` as create_new_file does and names it as the file the handler removes, with no
// interruption handled in between: a file made but not yet named would stay behind, and a name
// guarded before its file is made could be another program's file. `path` must stay valid while
// it is named.
std::FILE* create_guarded_file(const char* path);

// Names the file the handler removes; null for none.
void guard_temporary_file(const char* path);

// The handler's clean-up: removes the guarded file, if any.
void remove_guarded_file();
