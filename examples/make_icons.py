#!/usr/bin/env python3
"""Draws the example appliance's icons: small PNGs of flat shapes, made here from scratch.

    examples/make_icons.py [APPLIANCE_ROOT]    (default: examples/appliance)

Run it again after changing a colour; the files are committed.
"""
import os
import struct
import sys
import zlib


def png(size, pixel):
    """A size x size RGBA PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b, a)."""
    rows = b"".join(
        b"\0" + b"".join(bytes(pixel(x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def badge(colour, shape):
    """A rounded tile of `colour` with a white `shape` (disc, bar, ring or cross) on it."""
    def pixel(x, y, size=32):
        cx, cy = x - 15.5, y - 15.5
        corner = max(abs(cx) - 11, 0) ** 2 + max(abs(cy) - 11, 0) ** 2
        if corner > 16:
            return (0, 0, 0, 0)
        r2 = cx * cx + cy * cy
        mark = {
            "disc": r2 < 64,
            "ring": 36 < r2 < 100,
            "bar": abs(cy) < 3 and abs(cx) < 10,
            "cross": (abs(cx) < 3 or abs(cy) < 3) and abs(cx) < 10 and abs(cy) < 10,
            "square": abs(cx) < 7 and abs(cy) < 7,
        }[shape]
        return (255, 255, 255, 255) if mark else colour + (255,)
    return pixel


ICONS = {
    # Built-in icons of the web interface.
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_MariaDB.png": ((38, 98, 160), "bar"),
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_Vistrel.png": ((214, 120, 32), "disc"),
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_Gardeon.png": ((60, 60, 72), "ring"),
    # The backup service's cached icons, by application and version.
    "var/cache/kova/backup/icon/photo/default.png": ((224, 150, 40), "disc"),
    "var/cache/kova/backup/icon/surveillance/default.png": ((80, 80, 96), "ring"),
    "var/cache/kova/backup/icon/mysql/default.png": ((50, 110, 170), "bar"),
    "var/cache/kova/backup/icon/notes/default.png": ((236, 200, 60), "square"),
    "var/cache/kova/backup/icon/notes/2.1.png": ((120, 180, 70), "square"),
}
FALLBACK = "usr/kova/kovaman/webman/modules/PkgManApp/images/bazarel_72.png"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "appliance")
    files = {path: png(32, badge(colour, shape)) for path, (colour, shape) in ICONS.items()}
    grey = badge((150, 150, 150), "cross")
    files[FALLBACK] = png(72, lambda x, y: grey(x * 32 // 72, y * 32 // 72))
    for path, data in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
