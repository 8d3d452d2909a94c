/*
 * Replaces a file by writing a temporary neighbour, flushing it and renaming it over the target.
 * Links are resolved first, so the rename replaces the file behind a link and not the link itself.
 * Until the rename, each early return leaves the old file untouched, and the guard object deletes
 * the temporary one.
 */
#include "files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "files/descriptor.h"
#include "util/uuid.h"

namespace sormavine {

namespace {

// Removes the temporary file unless it has been renamed into place.
class PendingFile {
public:
    explicit PendingFile(std::string path) : path_(std::move(path)) {}
    ~PendingFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    const std::string& path() const { return path_; }
    // An empty path disarms the destructor.
    void keep() { path_.clear(); }

private:
    std::string path_;
};

std::string resolve_link(const std::string& path) {
    // lstat looks at the link itself, where stat would already follow it.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    // realpath allocates the result with malloc, hence the free deleter.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // A dangling link is replaced like a missing file.
    return resolved ? std::string(resolved.get()) : path;
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".".
std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may take only part of the bytes, so the loop continues with the rest.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this, a write that makes no progress would loop forever.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::expected<void, int> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty() || path.back() == '/') return std::unexpected(EISDIR);
    std::string target = resolve_link(path);
    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) return std::unexpected(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);

    std::string folder = folder_of(target);
    int fd = -1;
    std::unique_ptr<PendingFile> pending;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        std::string name = folder + "/.sormavine-" + Uuid::new_v4().to_string() + ".tmp";
        // O_EXCL never opens an existing file, so a name collision shows as EEXIST and the loop
        // draws a new name. Sharing the target's folder keeps the rename within one file system.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) pending = std::make_unique<PendingFile>(std::move(name));
        else if (errno != EEXIST) return std::unexpected(errno);
    }
    if (fd < 0) return std::unexpected(EEXIST);
    Descriptor file(fd);
    // A replaced file keeps its permissions; a new one gets the umask's.
    if (exists) (void)::fchmod(file.get(), existing.st_mode & 07777);

    // errno is copied into the result before the destructors close and unlink, which could change
    // it.
    if (!write_all(file.get(), bytes)) return std::unexpected(errno);
    // Flushed before the rename, or a crash could leave the new name on incomplete contents.
    if (::fsync(file.get()) != 0) return std::unexpected(errno);
    if (!file.close()) return std::unexpected(errno);
    if (::rename(pending->path().c_str(), target.c_str()) != 0) return std::unexpected(errno);
    pending->keep();

    // The new name itself reaches the disk with the folder.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new file is already in place.
    if (dir.get() >= 0) (void)::fsync(dir.get());
    return {};
}

}  // namespace sormavine
