/*
 * Opens a path once and does the type check, the size query and the later read on that one
 * descriptor. The read collects bytes until end of file or one byte past the limit, and that extra
 * byte tells the caller that the content was too long.
 */
#include "files/picked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sormavine {

std::optional<PickedFile> PickedFile::open(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    return PickedFile(std::move(fd), static_cast<std::uint64_t>(info.st_size));
}

std::optional<std::vector<std::uint8_t>> PickedFile::read(std::size_t limit) {
    const std::size_t wanted = limit + 1;
    // The spare byte lets an unchanged file reach end of file without a resize: with a limit of
    // 1000, 100 bytes get a 101-byte buffer, and the next read returns 0.
    std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(size_on_disk_ + 1, wanted));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= wanted) break;
            // The file grew after fstat: keep reading, never past the cap.
            bytes.resize(std::min(wanted, bytes.size() * 2 + 4096));
        }
        ssize_t n = ::read(fd_.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace sormavine
