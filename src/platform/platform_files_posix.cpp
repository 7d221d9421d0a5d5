#include "platform/platform_files.hpp"

#include "platform/rename_barriers.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int most_links = 40;

// The extended attribute that holds a file's access ACL.
constexpr char access_acl[] = "system.posix_acl_access";

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// In a sticky folder (/tmp, say) another user's file stays theirs: its owner could change it
// after the run, and would own the output the run copies its owner from. So only this user's
// own file is replaced there, and for root the folder owner's too, as the kernel's
// protected_regular rule has it.
bool may_replace_in_folder(const struct stat& folder, const struct stat& file) {
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || file.st_uid == user ||
           (user == 0 && file.st_uid == folder.st_uid);
}

// Opens the regular file that `path` names, without following a link and without opening a
// device or FIFO (opening one can act on it: a tape rewinds). Readable where this user may read
// it, so that its flags and attributes can be asked; otherwise a handle that answers only for
// its status. -1, with errno set, when there is none.
int open_checked_file(const char* path, struct stat& status) {
    const int handle = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) {
        return -1;
    }
    if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(handle);
        errno = EINVAL;
        return -1;
    }
    const int reader = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat read_status;
    if (reader < 0) {
        return handle;
    }
    close(handle);
    if (fstat(reader, &read_status) != 0 || read_status.st_dev != status.st_dev ||
        read_status.st_ino != status.st_ino) {
        close(reader); // replaced between the two opens
        errno = EINVAL;
        return -1;
    }
    return reader;
}

// The folder, readable where it may be read so that its flags can be asked; -1 when there is
// none.
int open_folder(const std::string& path) {
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 ? folder : open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool folder_refuses_renames(int folder) {
    return folder >= 0 && has_rename_barring_flags(folder);
}

// Only the permission bits and the flags are asked: nothing is opened for writing.
bool may_replace(const char* path, int file, const struct stat& status, int folder) {
    struct stat folder_status;
    return folder >= 0 && !folder_refuses_renames(folder) &&
           faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 && !has_rename_barring_flags(file) &&
           fstat(folder, &folder_status) == 0 && may_replace_in_folder(folder_status, status) &&
           !is_mounted_over(file, folder);
}

// The ACL and the user's own attributes a replaced file keeps; other names (security labels,
// trusted attributes) are the system's to give.
bool is_kept_attribute(std::string_view name) {
    return name == access_acl || name.starts_with("user.");
}

// False when an attribute could not be read or set; a file that cannot be read for its
// attributes (one this user may write but not read) has none to give. The ACL that `to` got from
// its folder's default ACL goes first: a file that had none gets none.
bool copy_extended_attributes(int from, int to) {
    if (fremovexattr(to, access_acl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        return false;
    }
    const ssize_t list_bytes = flistxattr(from, nullptr, 0);
    if (list_bytes < 0) {
        return errno == ENOTSUP || errno == EBADF;
    }
    std::string names(static_cast<std::size_t>(list_bytes), '\0');
    const ssize_t listed = flistxattr(from, names.data(), names.size());
    if (listed < 0) {
        return false;
    }
    names.resize(static_cast<std::size_t>(listed));
    for (std::size_t start = 0; start < names.size(); start += std::strlen(&names[start]) + 1) {
        const char* name = &names[start];
        if (!is_kept_attribute(name)) {
            continue;
        }
        const ssize_t value_bytes = fgetxattr(from, name, nullptr, 0);
        if (value_bytes < 0) {
            return false;
        }
        std::string value(static_cast<std::size_t>(value_bytes), '\0');
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            return false;
        }
    }
    return true;
}

// The kernel follows a link in a sticky world-writable folder only for the link's owner or when
// the folder's owner owns the link too: another user's link there may point anywhere.
bool may_follow(const std::string& link, const struct stat& status) {
    struct stat folder;
    if (stat(folder_of(link).c_str(), &folder) != 0) {
        return false;
    }
    const bool shared_sticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared_sticky || status.st_uid == geteuid() || status.st_uid == folder.st_uid;
}

} // namespace

std::FILE* open_for_reading(const char* path) {
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the descriptor blocks
    // again before anything is read.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status;
    std::FILE* file = nullptr;
    if (fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode) && !S_ISFIFO(status.st_mode) &&
        !S_ISSOCK(status.st_mode) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        file = fdopen(fd, "rb");
    }
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

bool resolve_links(const char* path, std::string& resolved) {
    resolved = path;
    for (int hop = 0; hop <= most_links; ++hop) {
        struct stat status;
        if (lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        if (hop == most_links || !may_follow(resolved, status)) {
            return false;
        }
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t got = readlink(resolved.c_str(), target.data(), target.size());
        if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) {
            return true; // changed under us: left to the checks that follow
        }
        target.resize(static_cast<std::size_t>(got));
        const std::size_t slash = resolved.rfind('/');
        resolved = target[0] == '/' || slash == std::string::npos
                       ? target
                       : resolved.substr(0, slash + 1) + target;
    }
    return false;
}

bool is_same_file(std::FILE* file, const char* path) {
    struct stat open_file;
    struct stat named;
    return fstat(fileno(file), &open_file) == 0 && stat(path, &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

std::FILE* create_new_file(const char* path, bool replacing) {
    // O_EXCL with O_CREAT also refuses a dangling symbolic link, so nothing is followed. A new
    // file's mode is the one cp or touch would get there: the umask, or in a folder with a
    // default ACL, that ACL with its mask limited by the mode asked for.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = flock(fd, LOCK_EX | LOCK_NB) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        close(fd);
        unlink(path);
    }
    return file;
}

Fault check_replaceable(const char* path, int& checked_file) {
    checked_file = -1;
    const int folder = open_folder(folder_of(path));
    struct stat status;
    const int file = open_checked_file(path, status);
    Fault fault = Fault::none;
    if (file < 0) {
        fault = errno == ENOENT
                    ? (folder_refuses_renames(folder) ? Fault::cannot_write : Fault::none)
                : errno == ENAMETOOLONG ? Fault::name_too_long
                                        : Fault::cannot_write;
    } else if (may_replace(path, file, status, folder)) {
        checked_file = file;
    } else {
        close(file);
        fault = Fault::cannot_write;
    }
    if (folder >= 0) {
        close(folder);
    }
    return fault;
}

void release_checked_file(int& checked_file) {
    if (checked_file >= 0) {
        close(checked_file);
        checked_file = -1;
    }
}

bool keep_attributes_of(std::FILE* file, int checked_file, const char* name) {
    struct stat named;
    if (checked_file < 0) {
        // Nothing had the name when it was checked; whatever has it now was put there since.
        if (lstat(name, &named) == 0) {
            errno = EEXIST;
            return false;
        }
        return errno == ENOENT;
    }
    struct stat old;
    if (fstat(checked_file, &old) != 0 || lstat(name, &named) != 0) {
        return false;
    }
    if (named.st_dev != old.st_dev || named.st_ino != old.st_ino) {
        errno = EEXIST;
        return false;
    }
    const int fd = fileno(file);
    // The owner goes first, since a change of owner clears the set-user-ID and set-group-ID
    // bits; the mode goes last, as setting an ACL sets the group bits from its mask.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Only a privileged process may give a file away, and only to a group it is in: the
        // file stays this process's own.
    }
    return copy_extended_attributes(checked_file, fd) && fchmod(fd, old.st_mode & 07777) == 0;
}

bool flush_to_disk(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool replace_file(std::FILE* file, const char* from, const char* to) {
    // Renamed while still open, so the lock marks the file as a live run's until it has its
    // final name.
    if (std::rename(from, to) != 0) {
        const int error = errno;
        std::fclose(file);
        errno = error;
        return false;
    }
    // A new name is durable only once its folder is synced. The file is in place by now, so a
    // folder that cannot be synced (some file systems refuse) changes nothing for the user.
    const int folder = open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return std::fclose(file) == 0;
}

bool failed_for_lack_of_space() {
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
}

std::string system_file_name(const char* typed) {
    return typed;
}
