#!/usr/bin/env python3
"""Draws the example appliance's icons from scratch: a photo, a surveillance camera, a database,
a notepad and, for the generic package icon, a parcel, each on a rounded tile.

    examples/make_icons.py [APPLIANCE_ROOT]    (default: examples/appliance)

Each icon is drawn at the size it is used at (32 px for the application icons, which the preview
shows at 32 px; 72 px for the generic icon, whose file name says so), with 4 x 4 samples a
pixel for smooth edges. Run it again after changing a drawing; the files are committed.
"""
import os
import struct
import sys
import zlib

SAMPLES = 4


def png(size, rgba_rows):
    """A size x size RGBA PNG from rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Shapes: functions of a point (x, y) in the unit square, y downwards, true inside.
def rrect(x0, y0, x1, y1, r):
    def inside(x, y):
        dx = max(x0 + r - x, 0, x - (x1 - r))
        dy = max(y0 + r - y, 0, y - (y1 - r))
        return x0 <= x <= x1 and y0 <= y <= y1 and dx * dx + dy * dy <= r * r
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def polygon(*points):
    def inside(x, y):
        result = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                result = not result
        return result
    return inside


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        vx, vy = bx - ax, by - ay
        t = max(0, min(1, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        px, py = ax + t * vx - x, ay + t * vy - y
        return px * px + py * py <= width * width / 4
    return inside


def arc_below(cx, cy, rx, ry, width):
    """The lower half of an ellipse's outline."""
    def inside(x, y):
        if y < cy:
            return False
        outer = ((x - cx) / (rx + width / 2)) ** 2 + ((y - cy) / (ry + width / 2)) ** 2 <= 1
        inner = ((x - cx) / (rx - width / 2)) ** 2 + ((y - cy) / (ry - width / 2)) ** 2 <= 1
        return outer and not inner
    return inside


def tile(colour):
    return (rrect(0.03, 0.03, 0.97, 0.97, 0.2), colour)


WHITE = (255, 255, 255)


def photo(background):
    return [
        tile(background),
        (rrect(0.15, 0.22, 0.85, 0.78, 0.06), WHITE),
        (rrect(0.21, 0.28, 0.79, 0.72, 0.02), (150, 200, 240)),
        (circle(0.63, 0.42, 0.075), (255, 214, 60)),
        (polygon((0.21, 0.72), (0.40, 0.45), (0.54, 0.62), (0.63, 0.53), (0.79, 0.72)), (60, 140, 70)),
    ]


def camera(background):
    body = (0.18, 0.30), (0.68, 0.22), (0.74, 0.48), (0.24, 0.56)
    return [
        tile(background),
        (segment(0.55, 0.50, 0.60, 0.74, 0.08), (200, 204, 214)),
        (rrect(0.42, 0.72, 0.76, 0.82, 0.03), (200, 204, 214)),
        (polygon(*body), (236, 238, 244)),
        (polygon((0.68, 0.22), (0.80, 0.27), (0.84, 0.44), (0.74, 0.48)), (200, 204, 214)),
        (circle(0.22, 0.43, 0.11), (236, 238, 244)),
        (circle(0.22, 0.43, 0.075), (30, 40, 60)),
        (circle(0.20, 0.41, 0.025), (120, 160, 220)),
        (circle(0.58, 0.31, 0.035), (230, 50, 50)),
    ]


def database(background):
    top, bottom, rx, ry = 0.27, 0.73, 0.25, 0.09
    return [
        tile(background),
        (rrect(0.5 - rx, top, 0.5 + rx, bottom, 0.001), WHITE),
        (ellipse(0.5, bottom, rx, ry), WHITE),
        (arc_below(0.5, 0.42, rx, ry, 0.045), background),
        (arc_below(0.5, 0.57, rx, ry, 0.045), background),
        (ellipse(0.5, top, rx, ry), (205, 222, 242)),
        (arc_below(0.5, top, rx, ry, 0.035), WHITE),
    ]


def notepad(background):
    lines = [(segment(0.33, y, 0.67, y, 0.045), (120, 130, 150)) for y in (0.40, 0.51, 0.62, 0.73)]
    rings = [(circle(x, 0.19, 0.035), (90, 90, 100)) for x in (0.36, 0.5, 0.64)]
    return [
        tile(background),
        (rrect(0.22, 0.17, 0.78, 0.86, 0.05), WHITE),
        (rrect(0.22, 0.17, 0.78, 0.27, 0.05), (235, 90, 70)),
        *lines,
        *rings,
    ]


def parcel(background):
    return [
        tile(background),
        (polygon((0.16, 0.33), (0.5, 0.48), (0.5, 0.86), (0.16, 0.70)), (196, 144, 84)),
        (polygon((0.5, 0.48), (0.84, 0.33), (0.84, 0.70), (0.5, 0.86)), (160, 110, 58)),
        (polygon((0.5, 0.18), (0.84, 0.33), (0.5, 0.48), (0.16, 0.33)), (226, 182, 120)),
        (polygon((0.31, 0.25), (0.39, 0.22), (0.73, 0.37), (0.65, 0.41)), (246, 226, 180)),
        (polygon((0.65, 0.41), (0.73, 0.37), (0.73, 0.55), (0.65, 0.59)), (226, 206, 160)),
    ]


def render(size, layers):
    """Each pixel is the average of SAMPLES x SAMPLES points, each coloured by the last layer
    that holds it (or left transparent)."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    for inside, colour in reversed(layers):
                        if inside(x, y):
                            r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
                            break
            # Colour averaged over the covered samples; coverage gives the alpha.
            row.append((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        rows.append(row)
    return png(size, rows)


BLUE, ORANGE, SLATE = (38, 98, 160), (214, 110, 28), (56, 62, 80)
ICONS = {
    # Built-in icons of the web interface.
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_MariaDB.png": (32, database(BLUE)),
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_Vistrel.png": (32, photo(ORANGE)),
    "usr/kova/kovaman/webman/modules/ConfigBackup/images/app_Gardeon.png": (32, camera(SLATE)),
    # The backup service's cached icons, by application and version.
    "var/cache/kova/backup/icon/photo/default.png": (32, photo((200, 96, 30))),
    "var/cache/kova/backup/icon/surveillance/default.png": (32, camera((70, 74, 92))),
    "var/cache/kova/backup/icon/mysql/default.png": (32, database((44, 110, 172))),
    "var/cache/kova/backup/icon/notes/default.png": (32, notepad((232, 176, 40))),
    "var/cache/kova/backup/icon/notes/2.1.png": (32, notepad((96, 160, 70))),
    # The generic package icon, the last resort.
    "usr/kova/kovaman/webman/modules/PkgManApp/images/bazarel_72.png": (72, parcel((120, 134, 150))),
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "appliance")
    for path, (size, layers) in ICONS.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(render(size, layers))


if __name__ == "__main__":
    main()
