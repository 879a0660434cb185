#!/usr/bin/env python3
"""Writes the extreme-shape seeds of the sheet, sub-tile, PCX, PNG and view harnesses.

    fuzz/shape_seeds.py <corpus folder>
"""
import os
import struct
import sys
import zlib

corpus = sys.argv[1]

DIAMOND = [(14, 4), (12, 8), (10, 12), (8, 16), (6, 20), (4, 24), (2, 28), (0, 32),
           (2, 28), (4, 24), (6, 20), (8, 16), (10, 12), (12, 8), (14, 4)]


def seed(harness, name, data):
    os.makedirs(os.path.join(corpus, harness), exist_ok=True)
    with open(os.path.join(corpus, harness, name), "wb") as f:
        f.write(bytes(data))


def densest(width):
    """Single points with one pair in the middle: width / 2 runs."""
    return [j < width // 2 - 1 and j % 2 == 0 or j >= width // 2 - 1 and j % 2 == 1
            for j in range(width)]


def mask_of(points, offset=0):
    return sum(1 << (offset + j) for j, on in enumerate(points) if on)


def rotl(mask, n):
    n %= 32
    return ((mask << n) | (mask >> (32 - n))) & 0xFFFFFFFF


# sheet_fuzz, mask mode: 1, w - 1, h - 1, x + 40, y + 40, then a mask and a
# colour byte per row.
def sheet_seed(name, w, h, x, y, masks):
    data = bytearray([1, w - 1, h - 1]) + struct.pack("<hh", x + 40, y + 40)
    for r, m in enumerate(masks):
        data += struct.pack("<IB", m, (r * 37) % 256)
    seed("sheet_fuzz", name, data)


D = mask_of(densest(32))
sheet_seed("densest-cell.bin", 32, 32, 0, 0, [D] * 32)
sheet_seed("densest-shifted.bin", 32, 32, 0, 0, [rotl(D, r) for r in range(32)])
sheet_seed("densest-straddling.bin", 30, 20, -5, -7, [D] * 20)
sheet_seed("alternating.bin", 40, 40, 3, 5,
           [0x55555555 if r % 2 == 0 else 0xAAAAAAAA for r in range(40)])
sheet_seed("full-rows.bin", 32, 32, 0, 0, [0xFFFFFFFF] * 32)
sheet_seed("densest-diamond.bin", 32, 15, 0, 0,
           [mask_of(densest(w), x) for x, w in DIAMOND])


def rle_row(points, start=0):
    """The builder's coding of one row whose opaque points are given."""
    out, column, j = bytearray(), 0, 0
    while j < len(points):
        if not points[j]:
            j += 1
            continue
        end = j
        while end < len(points) and points[end]:
            end += 1
        out += bytes([start + j - column, end - j]) + bytes(1 + (k * 7) % 255 for k in range(j, end))
        column, j = start + end, end
    return out + b"\0\0"


# subtile_fuzz: x, y, an even byte then the format (run-length), the cut, data.
def subtile_seed(name, fmt, data, cut=0):
    seed("subtile_fuzz", name, struct.pack("<hhBHH", 4, 4, 0, fmt, cut) + data)


subtile_seed("densest-cell.bin", 0x1001, b"".join(rle_row(densest(32)) for _ in range(32)))
subtile_seed("densest-diamond.bin", 0x2005,
             b"".join(rle_row(densest(w), x) for x, w in DIAMOND))
subtile_seed("far-runs.bin", 0x1001,
             bytes([255, 255]) + bytes(range(1, 256)) + b"\0\0" * 200 + bytes([7, 2, 5, 6]))
subtile_seed("cut-run.bin", 0x1001, bytes([3, 200, 9, 9, 9]), cut=(100 << 2) | 1)


def pcx(w, h, rows, bpl=None, window=None, bits=8, planes=1, palette=True):
    bpl = bpl if bpl is not None else w + (w & 1)
    xmin, ymin, xmax, ymax = window if window else (0, 0, w - 1, h - 1)
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1, bits])
    struct.pack_into("<HHHH", head, 4, xmin, ymin, xmax, ymax)
    head[65] = planes
    struct.pack_into("<H", head, 66, bpl)
    data = head + b"".join(rows)
    if palette:
        data += b"\x0c" + bytes(i % 256 for i in range(768))
    return data


def plain_row(values):
    out = bytearray()
    for v in values:
        out += bytes([0xC1, v]) if v >= 0xC0 else bytes([v])
    return out


def run_row(length, value):
    out = bytearray()
    while length > 0:
        n = min(63, length)
        out += bytes([0xC0 | n, value])
        length -= n
    return out


seed("pcx_fuzz", "tiny.pcx", pcx(5, 3, [plain_row([0, 1, 200, 3, 255, 0])] * 3))
seed("pcx_fuzz", "one-pixel.pcx", pcx(1, 1, [plain_row([9, 0])]))
seed("pcx_fuzz", "least-data.pcx", pcx(64, 2, [run_row(63, 7) + bytes([9])] * 2, bpl=64, palette=False))
seed("pcx_fuzz", "widest.pcx", pcx(65535, 1, [run_row(65535, 5)], bpl=65535))
seed("pcx_fuzz", "tallest.pcx", pcx(1, 65535, [bytes([3])] * 65535, bpl=1, palette=False))
seed("pcx_fuzz", "giant-claim.pcx", pcx(65535, 32767, [], bpl=65535, palette=False))
seed("pcx_fuzz", "past-an-int.pcx", pcx(65535, 65535, [], bpl=65535, palette=False))
seed("pcx_fuzz", "reversed.pcx", pcx(5, 3, [plain_row([1] * 6)] * 3, window=(9, 0, 4, 2)))
seed("pcx_fuzz", "short-rows.pcx", pcx(5, 3, [plain_row([1] * 4)] * 3, bpl=4))
seed("pcx_fuzz", "24-bit.pcx", pcx(4, 2, [plain_row([1] * 4)] * 6, bpl=4, planes=3))
seed("pcx_fuzz", "header-only.pcx", pcx(5, 3, [], palette=False))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(w, h, depth, rows, colour_type=3, interlace=0, palette=16):
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"PLTE", bytes(range(3 * palette)))
            + png_chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows), 9))
            + png_chunk(b"IEND", b""))


seed("png_fuzz", "giant-claim.png", png(65535, 32767, 8, [])[:33] + png_chunk(b"IEND", b""))
seed("png_fuzz", "widest.png", png(65535, 1, 8, [bytes(65535)]))
seed("png_fuzz", "tallest.png", png(1, 65535, 1, [b"\x80"] * 65535, palette=2))
seed("png_fuzz", "all-zeros-packed.png", png(2000, 2000, 8, [bytes(2000)] * 2000))
seed("png_fuzz", "index-past-palette.png", png(4, 2, 8, [bytes([0, 200, 255, 3])] * 2, palette=4))
# Not a PNG: the writer's side, with a 40 x 30 sheet of 256 colours, 3 alphas.
seed("png_fuzz", "to-write.bin", bytes([39, 29, 255]) + bytes(range(256)) * 3 + bytes([3, 0, 128, 255])
     + bytes((x * 7 + y) % 256 for y in range(30) for x in range(40)))


# Read by colour: true-colour files at their extremes, and a reordered
# palette, in the colours of png_fuzz's fixed game palette.
def game_colour(i):
    return bytes([(i & 15) << 4 | 8, (i >> 4) << 4 | 8, 128])


def truecolour_png(w, h, colour_type, depth, rows, interlace=0, trns=b""):
    ihdr = struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
            + (png_chunk(b"tRNS", trns) if trns else b"")
            + png_chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows), 9))
            + png_chunk(b"IEND", b""))


def rgba_pixel(i):
    return game_colour(i) + bytes([255]) if i else bytes(4)


picture = [[(x + 3 * y) % 7 * 20 for x in range(16)] for y in range(8)]
seed("png_fuzz", "rgba.png", truecolour_png(
    16, 8, 6, 8, [b"".join(rgba_pixel(i) for i in row) for row in picture]))
# Adam7 rows of an 8 x 8 picture: passes of 1, 1, 2, 2, 4, 4 and 8 pixels.
adam7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
seed("png_fuzz", "rgba-interlaced.png", truecolour_png(
    8, 8, 6, 8, [b"".join(rgba_pixel(picture[y][x]) for x in range(x0, 8, dx))
                 for x0, y0, dx, dy in adam7 for y in range(y0, 8, dy)], interlace=1))
seed("png_fuzz", "rgb-16-bit.png", truecolour_png(
    5, 3, 2, 16, [b"".join(bytes([v, v]) for i in row[:5] for v in game_colour(i or 1)) for row in picture[:3]]))
seed("png_fuzz", "grey-tRNS.png", truecolour_png(6, 2, 0, 8, [bytes([0, 96, 96, 0, 7, 96])] * 2,
                                                 trns=b"\0\0"))
seed("png_fuzz", "rgba-widest.png", truecolour_png(65535, 1, 6, 8, [bytes(4 * 65535)]))
seed("png_fuzz", "grey-alpha-tallest.png", truecolour_png(1, 65535, 4, 8, [b"\x60\xff"] * 65535))
reordered = [(i + 97) % 256 for i in range(256)]
seed("png_fuzz", "reordered.png",
     png(16, 8, 8, [bytes((i - 97) % 256 for i in row) for row in picture], palette=0)[:33]
     + png_chunk(b"PLTE", b"".join(game_colour(i) for i in reordered))
     + png_chunk(b"tRNS", bytes([255] * 159 + [0]))
     + png_chunk(b"IDAT", zlib.compress(b"".join(b"\0" + bytes((i - 97) % 256 for i in row)
                                                 for row in picture), 9))
     + png_chunk(b"IEND", b""))
# The same picture as a PNG made from a PCX sheet: the colours' 6 bits as a
# PCX file holds them at 8, on the PCX background (grey 23, as grey 24 is
# entry 15's), flattened to RGB; then indexed, and with a filled background.


def pcx_eight(c):
    return bytes(((v >> 2) * 255 + 31) // 63 for v in c)


def from_pcx(i):
    return pcx_eight(game_colour(i)) if i else bytes([93, 93, 93])


seed("png_fuzz", "from-pcx.png", truecolour_png(
    16, 8, 2, 8, [b"".join(from_pcx(i) for i in row) for row in picture]))
seed("png_fuzz", "from-pcx-indexed.png",
     png(16, 8, 8, [], palette=0)[:33]
     + png_chunk(b"PLTE", b"".join(from_pcx(i) for i in range(256)))
     + png_chunk(b"IDAT", zlib.compress(b"".join(b"\0" + bytes(row) for row in picture), 9))
     + png_chunk(b"IEND", b""))
seed("png_fuzz", "filled-white.png", truecolour_png(
    16, 8, 2, 8, [b"".join(game_colour(i) if i else b"\xff\xff\xff" for i in row)
                  for row in picture]))


# pick_fuzz: the list's length, the list, the choices (bit 0 the list, bits
# 1 to 3 orientation, main and sub, each a signed byte after, bit 4 the file
# twice), then the DT1 file, at the shapes tilerip is tested against.
def block_header(direction=1, orientation=1, main=0, sub=0, height=-32, animated=0):
    h = bytearray(96)
    struct.pack_into("<iHBBii", h, 0, direction, 0, 0, animated, height, 160)
    struct.pack_into("<iii", h, 20, orientation, main, sub)
    return h


def dt1(blocks, data_last=False, count=None):
    """blocks: (header, [(x, y, format, data)]), laid out as tilepak lays them
    or with every data after all the areas, last block first."""
    out = bytearray(276)
    struct.pack_into("<ii", out, 0, 7, 6)
    struct.pack_into("<ii", out, 268, len(blocks) if count is None else count, 276)
    out += bytes(96 * len(blocks))
    later = []
    for b, (header, subtiles) in enumerate(blocks):
        area = len(out)
        out += bytes(20 * len(subtiles))
        for j, (x, y, fmt, data) in enumerate(subtiles):
            if data_last:
                later.append((b, j, area))
                continue
            struct.pack_into("<hhxxBBHi2xi", out, area + 20 * j, x, y, 0, 0, fmt, len(data), len(out) - area)
            out += data
        header = bytearray(header)
        struct.pack_into("<iii", header, 72, area, len(out) - area, len(subtiles))
        out[276 + 96 * b:276 + 96 * (b + 1)] = header
    for b, j, area in reversed(later):
        x, y, fmt, data = blocks[b][1][j]
        struct.pack_into("<hhxxBBHi2xi", out, area + 20 * j, x, y, 0, 0, fmt, len(data), len(out) - area)
        out += data
    return out


def pick_seed(name, file, listed=None, orientation=None, main=None, sub=None, twice=False):
    choices = ((listed is not None) | (orientation is not None) << 1 | (main is not None) << 2
               | (sub is not None) << 3 | twice << 4)
    text = (listed or "").encode()
    values = bytes(v & 0xFF for v in (orientation, main, sub) if v is not None)
    seed("pick_fuzz", name, bytes([len(text)]) + text + bytes([choices]) + values + file)


floor = (block_header(3, 0, 3, 0, -128), [(64, 0, 1, bytes(i % 255 + 1 for i in range(256)))])
wall = (block_header(1, 1, 4, 0, -64), [(0, -32, 0x1001, rle_row(densest(32)) * 32)])
lower = (block_header(1, 16, 4, 0, -32), [(0, 0, 0x1001, bytes([0, 2, 9, 9, 0, 0]))])
bare = (block_header(5, 15, 2, 1, 0, 1), [])
small = dt1([floor, wall, lower, bare])
pick_seed("all.bin", small)
pick_seed("backwards-and-copies.bin", small, "3-0,1,1")
pick_seed("floors-of-main-3.bin", small, "0-3", orientation=0, main=3, twice=True)
pick_seed("sub-1.bin", small, sub=1)
pick_seed("past-every-file.bin", small, "0,99999999999999999999999")
pick_seed("data-anywhere.bin", dt1([floor, wall, lower, bare], data_last=True))


# Garbage read as headers past the blocks stays positive, as the loader
# takes it.
plain_floor = (block_header(3, 0, 3, 0, -128), [(64, 0, 1, bytes([3]) * 256)])


def kilobyte(at=None, value=0):
    f = bytearray(dt1([lower, plain_floor]))[:1024]
    f += bytes(1024 - len(f))
    if at is not None:
        struct.pack_into("<i", f, at, value)
    return f


area = 276 + 2 * 96  # the first block's sub-tile
pick_seed("claims-blocks.bin", kilobyte(268, 2**31 - 1))
pick_seed("claims-blocks-listed.bin", kilobyte(268, 2**31 - 1), "1,0,7")
pick_seed("claims-sub-tiles.bin", kilobyte(276 + 80, 2**31 - 1), "1,0")
pick_seed("claims-data.bin", kilobyte(area + 10, 2**31 - 1))
pick_seed("sub-tiles-far.bin", kilobyte(276 + 72, 2**31 - 1))
pick_seed("sub-tiles-before.bin", kilobyte(276 + 72, -40), "0")
pick_seed("data-before.bin", kilobyte(area + 16, -2000))
pick_seed("cut-in-data.bin", bytes(dt1([wall, floor]))[:-100], "1-0")
shared = bytearray(dt1([(block_header(), [(0, -32, 0x1001, bytes([0, 1, 7, 0, 0]))] * 2)]))
struct.pack_into("<i", shared, 276 + 96 + 20 + 16, 40)
pick_seed("shared-data.bin", shared[:-5], "0,0")
# The most upper walls tilerip places on a sheet, and one more.
walls = dt1([(block_header(1, 1), [])] * 410)
pick_seed("409-walls.bin", walls, "1-409")
pick_seed("410-walls.bin", walls)


# view_fuzz, laid: weights at their extremes (the largest sum, negative, all
# 0), an animated group in reverse frame order, roofs raised and sunk far,
# and a floor whose sub-tile lies far from its diamond.
def laid_block(main=0, rarity=1, animated=0, direction=3, orientation=0, sub=0, roof_y=0):
    h = block_header(direction, orientation, main, sub, -128 if direction != 1 else -32, animated)
    struct.pack_into("<h", h, 4, roof_y)
    struct.pack_into("<i", h, 32, rarity)
    return h


def floor_subtiles(colour):
    return [(64 + 16 * (c - r), 8 * (c + r), 1, bytes([colour]) * 256) for r in range(5) for c in range(5)]


seed("view_fuzz", "laid-extremes.dt1", dt1(
    [(laid_block(main=1, rarity=0x7FFFFFFF), floor_subtiles(9)),
     (laid_block(main=1, rarity=0x7FFFFFFF), floor_subtiles(10)),
     (laid_block(main=1, rarity=-0x80000000), floor_subtiles(11)),
     (laid_block(main=2, rarity=0), floor_subtiles(12)),
     (laid_block(main=2, rarity=-5), []),
     (laid_block(main=3, animated=1, rarity=2), floor_subtiles(13)),
     (laid_block(main=3, animated=1, rarity=1), floor_subtiles(14)),
     (laid_block(main=4), [(-700, 300, 1, bytes([15]) * 256)]),
     (laid_block(direction=5, orientation=15, roof_y=1000), floor_subtiles(16)),
     (laid_block(direction=5, orientation=15, roof_y=-1000, sub=1), floor_subtiles(17)),
     (laid_block(direction=1, orientation=1, main=5), [(0, -32, 0x1001, bytes(64))]),
     (laid_block(direction=1, orientation=16, main=5), [])]))
