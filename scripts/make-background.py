#!/usr/bin/env python3
"""Draws the login and lock pages' background picture (a PNG of soft light
spots, warm and cool, on a dark ground, as under a kitchen's lamps).
Run once; the picture is kept in the repository:

    python3 scripts/make-background.py src/nv4App/resources/icons/background.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 960, 582
# (x, y, radius, (r, g, b), strength), in fractions of the picture's size.
SPOTS = [
    (0.18, 0.30, 0.45, (243, 110, 14), 0.55),
    (0.78, 0.22, 0.40, (0, 156, 243), 0.45),
    (0.55, 0.85, 0.50, (100, 204, 100), 0.30),
    (0.95, 0.90, 0.35, (236, 77, 116), 0.35),
    (0.40, 0.50, 0.25, (255, 200, 120), 0.25),
]
GROUND = (28, 30, 34)


def pixel(x, y):
    fx, fy = x / WIDTH, y / HEIGHT
    r, g, b = GROUND
    for sx, sy, radius, colour, strength in SPOTS:
        d = math.hypot((fx - sx) * WIDTH / HEIGHT, fy - sy) / radius
        if d < 1.0:
            w = strength * (1.0 - d * d) ** 2
            r += (colour[0] - r) * w
            g += (colour[1] - g) * w
            b += (colour[2] - b) * w
    return bytes((int(r), int(g), int(b)))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)
        for x in range(WIDTH):
            rows += pixel(x, y)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1])
