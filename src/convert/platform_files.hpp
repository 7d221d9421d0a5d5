// The few file operations the standard library leaves out: exclusive creation, a check that an
// existing file may be written, a sync to the disk, and a rename that replaces a file.
#pragma once

#include <cstdio>

// Opens `path` for binary reading; null when it cannot be read as a file (a directory opens
// on POSIX systems but yields no bytes, so it is refused here as Windows refuses it).
std::FILE* open_for_reading(const char* path);

// Creates `path` for binary writing, failing when anything (a file, a link) already has that
// name. Returns null on failure.
std::FILE* create_new_file(const char* path);

// True when nothing has the name `path`, or when what has it is a file that may be opened for
// writing. Changes nothing on disk.
bool writable_or_absent(const char* path);

// Pushes the stream's buffered bytes to the system and the system's to the disk.
bool flush_to_disk(std::FILE* file);

// Renames `from` to `to`, replacing a file that `to` names.
bool replace_file(const char* from, const char* to);
