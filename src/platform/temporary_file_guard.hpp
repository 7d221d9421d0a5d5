// A run stopped from outside (Ctrl-C, kill, a closed terminal, any other signal that ends a
// process; on Windows Ctrl-Break and closing the console window) ends without the exit
// clean-up, so the temporary output file is removed by the handler itself. The handler does only
// what is safe inside a signal handler: it removes one name prepared beforehand and lets the
// process end.
#pragma once

#include <cstdio>

// Installs the handlers, leaving alone a signal that the process was started to ignore (nohup,
// a background job of a script). On POSIX systems a closed standard output (SIGPIPE) and a file
// size limit (SIGXFSZ) are ignored as well: the console text is lost, the conversion is not, and
// a write past the limit fails and is reported.
void install_interrupt_cleanup();

// Creates `path` as create_new_file does (`replacing` as there) and names it as the file the
// handler removes, with no interruption handled in between: a file made but not yet named would
// stay behind, and a name guarded before its file is made could be another program's file. `path`
// must stay valid while it is named.
std::FILE* create_guarded_file(const char* path, bool replacing);

// Names the file the handler removes; null for none.
void guard_temporary_file(const char* path);

// Removes the guarded file `path` and then names none, with no interruption handled in between.
void remove_guarded_temporary_file(const char* path);

// The handlers' clean-up: removes the guarded file, if any, and names none.
void remove_guarded_file();
