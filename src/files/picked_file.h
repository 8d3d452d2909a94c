#pragma once
// A file the user picked, opened once. Only a regular file is accepted, its
// size on disk is known before a single byte is read, so that the limits can
// refuse a file unread, and a read takes at most `limit` + 1 bytes: a FIFO, a
// device, a file that grows or a path swapped meanwhile can neither block the
// read nor push it past the limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/descriptor.h"

namespace sormavine {

class PickedFile {
public:
    // nullopt when the path cannot be opened or is no regular file.
    static std::optional<PickedFile> open(const std::string& path);

    // The size the open file had before anything was read.
    std::uint64_t size_on_disk() const { return size_on_disk_; }

    // The content, at most `limit` + 1 bytes (more means the file grew past
    // the limit); nullopt when reading fails.
    std::optional<std::vector<std::uint8_t>> read(std::size_t limit);

private:
    PickedFile(Descriptor fd, std::uint64_t size) : fd_(std::move(fd)), size_on_disk_(size) {}

    Descriptor fd_;
    std::uint64_t size_on_disk_;
};

}  // namespace sormavine
