#!/usr/bin/env python3
"""Draws the truecolour render that the README's road from a render to a
packed DT1 file starts from: a floor of cobblestones, lit from one side, in
thousands of colours that no palette holds, painted into the diamond of the
first slot of a static floor sheet as tilerip -png writes it. The rest of
the sheet keeps its colours; the sheet is saved as RGBA, as a paint program
saves a render pasted into it.

    docs/make_render.py <sheet.png> <palette.dat> <out-sheet.png> <out-render.png>

The sheet must be unfiltered and 8-bit indexed, as tilerip writes it."""
import math
import random
import struct
import sys
import zlib


def chunks(data):
    pos = 8
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + n]
        pos += 12 + n


def read_indexed(path):
    data = open(path, "rb").read()
    idat = b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    rows = []
    for y in range(h):
        row = raw[y * (w + 1):(y + 1) * (w + 1)]
        assert row[0] == 0, "the sheet's rows must be unfiltered"
        rows.append(list(row[1:]))
    return w, h, rows


def write_rgba(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def in_diamond(x, y):
    """A floor tile's pixels in its 160 x 80 box."""
    return y < 79 and 2 * abs(y - 39) <= x <= 159 - 2 * abs(y - 39)


def cobblestones():
    """The render: stones on the floor plane, each its own warm grey, with
    dark joints, lit from the upper left, and a little grain."""
    rng = random.Random(7)
    stones = {}
    for i in range(-2, 12):
        for j in range(-2, 12):
            tint = rng.uniform(-1, 1)
            stones[i, j] = ((i + 0.5 + rng.uniform(-0.3, 0.3)) * 16,
                            (j + 0.5 + rng.uniform(-0.3, 0.3)) * 16,
                            (150 + 40 * tint, 128 + 30 * tint + rng.uniform(-8, 8), 100 + 20 * tint))

    def colour(x, y):
        # The floor plane: u and v along the diamond's edges.
        u, v = (x - 80) / 2 + y, (80 - x) / 2 + y
        i, j = int(u // 16), int(v // 16)
        near = sorted((math.hypot(u - sx, v - sy), (sx, sy, c))
                      for a in (i - 1, i, i + 1) for b in (j - 1, j, j + 1)
                      for sx, sy, c in [stones[a, b]])
        (d1, (sx, sy, c)), (d2, _) = near[0], near[1]
        joint = min(1.0, (d2 - d1) / 2.5)
        light = 0.75 + 0.35 * (1 - (u + v) / 160) + 0.15 * ((sx - u) + (sy - v)) / 16
        grain = 1 + 0.06 * math.sin(u * 1.7 + v * 2.3) * math.cos(v * 1.3 - u * 0.7)
        k = max(0.0, light * grain) * (0.35 + 0.65 * joint)
        return tuple(max(0, min(255, round(ch * k))) for ch in c)

    return colour


def main():
    sheet, palette, out_sheet, out_render = sys.argv[1:5]
    w, h, rows = read_indexed(sheet)
    pal = open(palette, "rb").read()
    colours = [(pal[3 * i + 2], pal[3 * i + 1], pal[3 * i]) for i in range(256)]
    render = cobblestones()

    def sheet_pixel(x, y):
        if x < 160 and y < 80 and in_diamond(x, y):
            return (*render(x, y), 255)
        i = rows[y][x]
        return (*colours[i], 0 if i == 0 else 255)

    write_rgba(out_sheet, w, h, sheet_pixel)
    write_rgba(out_render, 160, 80,
               lambda x, y: (*render(x, y), 255) if in_diamond(x, y) else (0, 0, 0, 0))


if __name__ == "__main__":
    main()
