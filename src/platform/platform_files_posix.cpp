#include "platform/platform_files.hpp"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int most_links = 40;

// A temporary file is created and locked in one breath; one unlocked for this long is no live
// run's.
constexpr std::time_t abandoned_after_seconds = 2;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Renaming over a file in a sticky folder (/tmp, say) is allowed only to the owner of the file
// or of the folder, even when the file itself may be written.
bool may_replace_in_folder(const char* path, const struct stat& file) {
    struct stat folder;
    if (stat(folder_of(path).c_str(), &folder) != 0) {
        return false;
    }
    const uid_t user = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user ||
           folder.st_uid == user;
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

std::FILE* create_new_file(const char* path) {
    // O_EXCL with O_CREAT also refuses a dangling symbolic link, so nothing is followed.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

namespace {

void remove_if_abandoned(const char* path) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status;
    struct stat named;
    // Removed under the lock, and only while the name still means the file that was checked.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        std::time(nullptr) - status.st_mtime >= abandoned_after_seconds &&
        lstat(path, &named) == 0 && named.st_dev == status.st_dev &&
        named.st_ino == status.st_ino) {
        unlink(path);
    }
    close(fd);
}

} // namespace

void remove_abandoned_files(const std::string& directory, bool (*is_temporary_name)(const char*)) {
    DIR* folder = opendir(directory.empty() ? "." : directory.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        if (is_temporary_name(entry->d_name)) {
            remove_if_abandoned((directory + entry->d_name).c_str());
        }
    }
    closedir(folder);
}

Fault check_replaceable(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) {
        return errno == ENOENT         ? Fault::none
               : errno == ENAMETOOLONG ? Fault::name_too_long
                                       : Fault::cannot_write;
    }
    // Opening a device or FIFO for writing can act on it (a tape rewinds), so only its type and
    // the permission bits are asked.
    return S_ISREG(status.st_mode) && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 &&
                   may_replace_in_folder(path, status)
               ? Fault::none
               : Fault::cannot_write;
}

bool keep_attributes_of(std::FILE* file, const char* existing) {
    const int fd = fileno(file);
    struct stat old;
    if (stat(existing, &old) != 0) {
        if (errno != ENOENT) {
            return false;
        }
        // The mode open() would have given a new file; reading the mask means setting it.
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    // The owner goes first, since a change of owner clears the set-user-ID and set-group-ID
    // bits.
    if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Only a privileged process may give a file away, and only to a group it is in: the
        // file stays this process's own.
    }
    return fchmod(fd, old.st_mode & 07777) == 0;
}

bool flush_to_disk(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool replace_file(const char* from, const char* to) {
    if (std::rename(from, to) != 0) {
        return false;
    }
    // A new name is durable only once its folder is synced. The file is in place by now, so a
    // folder that cannot be synced (some file systems refuse) changes nothing for the user.
    const int folder = open(folder_of(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
