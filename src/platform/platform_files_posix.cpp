#include "platform/platform_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMostLinks = 40;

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

std::string resolve_links(const char* path) {
    std::string resolved = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat status;
        if (lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            break;
        }
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        const ssize_t got = readlink(resolved.c_str(), target.data(), target.size());
        if (got <= 0 || static_cast<std::size_t>(got) >= target.size()) {
            break; // changed under us: left to the checks that follow
        }
        target.resize(static_cast<std::size_t>(got));
        const std::size_t slash = resolved.rfind('/');
        resolved = target[0] == '/' || slash == std::string::npos
                       ? target
                       : resolved.substr(0, slash + 1) + target;
    }
    return resolved;
}

std::FILE* create_new_file(const char* path) {
    // O_EXCL with O_CREAT also refuses a dangling symbolic link, so nothing is followed.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(path);
    }
    return file;
}

bool writable_or_absent(const char* path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; such names are refused as unwritable.
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT;
    }
    struct stat status;
    const bool measured = fstat(fd, &status) == 0;
    close(fd);
    return measured && may_replace_in_folder(path, status);
}

bool keep_attributes_of(std::FILE* file, const char* existing) {
    struct stat old;
    if (stat(existing, &old) != 0) {
        return errno == ENOENT;
    }
    const int fd = fileno(file);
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
