// The few file operations the standard library leaves out: exclusive creation, a check that an
// existing file may be replaced, a sync to the disk, and a rename that replaces a file.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for binary reading; null when it cannot be read as a file that can be measured
// (a directory opens on POSIX systems but yields no bytes; a pipe or FIFO has no length and
// would block the open until a writer comes).
std::FILE* open_for_reading(const char* path);

// `path` with every symbolic link in its last component followed, so the file it names is
// replaced in its own folder and the links keep pointing at it. `path` itself when it names no
// link, or on systems where links are left alone.
std::string resolve_links(const char* path);

// Creates `path` for binary writing, failing when anything (a file, a link) already has that
// name. It may be removed while open. Returns null on failure.
std::FILE* create_new_file(const char* path);

// True when nothing has the name `path`, or when what has it is a file that may be opened for
// writing and that this process may replace (in a sticky folder, its own). Changes nothing on
// disk.
bool writable_or_absent(const char* path);

// Gives the open `file` the permission bits, and where allowed the owner and group, of the file
// `existing` names; true when there is none. On Windows replace_file keeps them instead.
bool keep_attributes_of(std::FILE* file, const char* existing);

// Pushes the stream's buffered bytes to the system and the system's to the disk.
bool flush_to_disk(std::FILE* file);

// Renames `from` to `to`, replacing a file that `to` names, and makes the new name durable.
bool replace_file(const char* from, const char* to);
