/*
 * Finds the orientation by walking the container's own structure: JPEG segments, PNG chunks or
 * WebP chunks. The walker for the given format hops from header to header until it meets an EXIF
 * block, then hands that block to the TIFF parser, which looks for the orientation in the first
 * directory. The first EXIF block met decides, even when it yields nothing. The walkers start just
 * past the file signature and do not check it, so the format must already have been recognised
 * from the same bytes.
 */
#include "media/exif_orientation.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sormavine::media {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::array<std::uint8_t, 6> kExifPrefix = {'E', 'x', 'i', 'f', 0, 0};

// These readers do no bounds check; the caller must have made sure that the bytes from at onwards
// exist.
std::uint16_t be16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
std::uint32_t be32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
std::uint32_t le32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at + 3]} << 24) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 1]} << 8) |
           b[at];
}

// Comparing sizes before subtracting keeps b.size() - at from wrapping.
bool has_prefix(Bytes b, std::size_t at, Bytes prefix) {
    return b.size() >= at && b.size() - at >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Some writers keep the "Exif\0\0" prefix inside PNG and WebP blocks too.
std::optional<std::uint8_t> orientation_from_block(Bytes block) {
    if (has_prefix(block, 0, kExifPrefix)) block = block.subspan(kExifPrefix.size());
    return orientation_from_tiff(block);
}

std::optional<std::uint8_t> from_jpeg(Bytes file) {
    std::size_t pos = 2;  // after SOI
    // Four bytes cover a marker and the length that may follow it.
    while (pos + 4 <= file.size()) {
        if (file[pos] != 0xFF) return std::nullopt;
        std::uint8_t marker = file[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        // Markers without a length: TEM and RST0-7; SOS/EOI end the headers.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;
        // The length counts its own two bytes. At pos 2 with length 16, the payload is bytes 6 to
        // 19 and the next marker is at 20.
        std::size_t length = be16(file, pos + 2);
        if (length < 2 || file.size() - (pos + 2) < length) return std::nullopt;
        Bytes segment = file.subspan(pos + 4, length - 2);
        // APP1 also carries other data, such as XMP; without the prefix the segment is skipped and
        // the search goes on.
        if (marker == 0xE1 && has_prefix(segment, 0, kExifPrefix)) {
            return orientation_from_tiff(segment.subspan(kExifPrefix.size()));
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> from_png(Bytes file) {
    std::size_t pos = 8;  // after the signature
    // Twelve bytes is the smallest chunk: length, type and CRC around empty data. The CRC is not
    // verified.
    while (file.size() >= pos && file.size() - pos >= 12) {
        std::uint32_t length = be32(file, pos);
        if (length > file.size() - pos - 12) return std::nullopt;
        Bytes type = file.subspan(pos + 4, 4);
        Bytes data = file.subspan(pos + 8, length);
        if (std::memcmp(type.data(), "eXIf", 4) == 0) return orientation_from_block(data);
        if (std::memcmp(type.data(), "IEND", 4) == 0) return std::nullopt;
        pos += 12 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> from_webp(Bytes file) {
    std::size_t pos = 12;  // after "RIFF", the size and "WEBP"
    while (file.size() >= pos && file.size() - pos >= 8) {
        std::uint32_t length = le32(file, pos + 4);
        if (length > file.size() - pos - 8) return std::nullopt;
        if (std::memcmp(file.data() + pos, "EXIF", 4) == 0) return orientation_from_block(file.subspan(pos + 8, length));
        // A chunk of length 5 advances by 8 + 5 + 1 = 14. If the padding byte is absent at the end
        // of the file, pos passes the end and the loop condition stops the walk.
        pos += 8 + static_cast<std::size_t>(length) + (length & 1U);  // chunks are padded to even sizes
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> orientation_from_tiff(Bytes tiff) {
    if (tiff.size() < 8) return std::nullopt;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0) {
        little = true;
    } else if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42) {
        little = false;
    } else {
        return std::nullopt;
    }
    auto u16 = [&](std::size_t at) {
        return little ? static_cast<std::uint16_t>(tiff[at] | (tiff[at + 1] << 8)) : be16(tiff, at);
    };
    auto u32 = [&](std::size_t at) { return little ? le32(tiff, at) : be32(tiff, at); };

    std::uint32_t ifd = u32(4);
    // The directory must start after the 8-byte header and leave room for its two-byte entry
    // count. The size check above keeps tiff.size() - 2 from wrapping.
    if (ifd < 8 || ifd > tiff.size() - 2) return std::nullopt;
    std::size_t count = u16(ifd);
    std::size_t entries = ifd + 2;
    // Only entries that lie wholly inside the block are looked at.
    count = std::min(count, (tiff.size() - entries) / 12);
    for (std::size_t i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag at 0, type at 2, value count at 4 and the value itself at 8.
        std::size_t entry = entries + i * 12;
        if (u16(entry) != kOrientationTag) continue;
        std::uint16_t type = u16(entry + 2);
        std::uint32_t n = u32(entry + 4);
        if (n < 1) return std::nullopt;
        std::uint32_t value;
        if (type == kTypeShort) {
            // A short fills only the first two bytes of the four-byte value field. Read as 32 bits
            // in a big-endian block, orientation 6 would come out as 393216.
            value = u16(entry + 8);
        } else if (type == kTypeLong) {
            value = u32(entry + 8);
        } else {
            return std::nullopt;
        }
        if (value < 1 || value > 8) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    }
    return std::nullopt;
}

std::optional<std::uint8_t> read_exif_orientation(ImageFormat format, Bytes file) {
    switch (format) {
        case ImageFormat::jpeg: return from_jpeg(file);
        case ImageFormat::png: return from_png(file);
        case ImageFormat::webp: return from_webp(file);
    }
    return std::nullopt;
}

}  // namespace sormavine::media
