// The few file operations the standard library leaves out: exclusive creation, a check that an
// existing file may be replaced, a sync to the disk, and a rename that replaces a file.
#pragma once

#include "fault.hpp"

#include <cstdio>
#include <string>

// Opens `path` for binary reading; null when it cannot be read as a file that can be measured
// (a directory opens on POSIX systems but yields no bytes; a pipe or FIFO has no length and
// would block the open until a writer comes).
std::FILE* open_for_reading(const char* path);

// Sets `resolved` to `path` with every symbolic link in its last component followed, so the file
// it names is replaced in its own folder and the links keep pointing at it; `path` itself when
// it names no link, or on systems where links are left alone. False, as the kernel would refuse
// to follow them, for a link in a sticky world-writable folder that belongs neither to this user
// nor to the folder's owner (one planted by another user), and for a chain of more links than
// the kernel follows.
bool resolve_links(const char* path, std::string& resolved);

// True when `path` names the file `file` has open, under any of its names.
bool is_same_file(std::FILE* file, const char* path);

// Creates `path` for binary writing, readable by this user alone until the commit gives it its
// final mode, and failing when anything (a file, a link) already has that name. While it is open
// it is marked as in use (an advisory lock), so remove_abandoned_files leaves it alone. It may be
// removed while open. Returns null on failure.
std::FILE* create_new_file(const char* path);

// Removes every file in `directory` (empty for the current one) whose name `is_temporary_name`
// accepts, that no live process holds and that was last written a while ago: the leftovers of
// runs that were killed outright.
void remove_abandoned_files(const std::string& directory, bool (*is_temporary_name)(const char*));

// Fault::none when nothing has the name `path` (links already followed), or when what has it is
// a regular file that this process may write and replace (in a sticky folder, its own). Devices,
// FIFOs and directories are refused without being opened for writing (cannot_write), and so is
// a name longer than the file system takes (name_too_long). Changes nothing on disk.
Fault check_replaceable(const char* path);

// Gives the open `file` the permission bits, and where allowed the owner and group, of the file
// `existing` names, or the mode a new file gets when there is none. On Windows replace_file keeps
// them instead.
bool keep_attributes_of(std::FILE* file, const char* existing);

// Pushes the stream's buffered bytes to the system and the system's to the disk.
bool flush_to_disk(std::FILE* file);

// Renames `from` to `to`, replacing a file that `to` names, and makes the new name durable.
bool replace_file(const char* from, const char* to);
