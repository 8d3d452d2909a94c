"""Real picture files for the tests that pick one through the desktop's dialog."""
import struct
import zlib


def write_png(path, width, height, colour_at):
    """An 8-bit RGB PNG whose pixel (x, y) is colour_at(x, y), an (r, g, b) triple."""
    rows = b"".join(bytes([0]) + b"".join(bytes(colour_at(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
