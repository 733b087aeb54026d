#!/usr/bin/env python3
"""Draws the check-box artwork of the results view as 24-bit PNG files (this project's own
artwork): check_states.png (bitmap 167, four 15x15 cells: blank, empty box, ticked box,
partly filled box; black is the mask colour) and row_checks.png (bitmap 201, two cells:
empty box, ticked box on white). Run from this folder to redraw them."""
import struct
import zlib

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
FRAME = (28, 81, 128)
FACE = (250, 252, 255)
GREEN = (37, 132, 15)


def png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def cell(kind, background):
    c = [[background] * 15 for _ in range(15)]
    if kind == "blank":
        return c
    for y in range(1, 14):
        for x in range(1, 14):
            edge = x in (1, 13) or y in (1, 13)
            c[y][x] = FRAME if edge else FACE
    if kind == "tick":
        # A two-pixel-wide tick from (3,7) down to (6,10) and up to (11,4).
        points = [(3, 7), (4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5), (11, 4)]
        for x, y in points:
            for dy in (0, -1):
                c[y + dy][x] = GREEN
    elif kind == "part":
        for y in range(4, 11):
            for x in range(4, 11):
                c[y][x] = GREEN
    return c


def strip(kinds, background):
    cells = [cell(k, background) for k in kinds]
    return [sum((cells[i][y] for i in range(len(cells))), []) for y in range(15)]


png("check_states.png", strip(["blank", "box", "tick", "part"], BLACK))
png("row_checks.png", strip(["box", "tick"], WHITE))
