#!/usr/bin/env python3
"""PNG files the programs write, read by other programs: tilerip's sheets of
the sample and of a generated set, and tileview's pages, indexed and RGBA,
and its laid pictures, by Pillow, ImageMagick or GIMP. Each pixel and colour a reader gives is
compared with what it must be: for a sheet, the indices of the PCX sheet
tilerip writes of the same blocks (read by a decoder of this script's own)
and the palette file's colours; for a page, this script's own reading of
the file.

    png_readers_test.py <pillow|imagemagick|gimp> --tilerip <program>
        --tileview <program> --make-workload <program> --sample <folder>
        --work <folder>

Ends with 77, which the test suite counts as skipped, when the reader is
not installed.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIPPED = 77


def chunks(data):
    pos, out = 8, []
    while pos + 12 <= len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        out.append((data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]))
        pos += 12 + n
    return out


def png_file(path):
    """Size, colour type, PLTE entries, tRNS alphas and the pixels, by this
    script's reading: indices for an indexed file, RGBA bytes for another.
    Only what the programs write is read: 8 bits, not interlaced."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    parts = chunks(data)
    w, h, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", parts[0][1])
    assert (depth, interlace) == (8, 0), path
    plte = b"".join(d for t, d in parts if t == b"PLTE")
    trns = b"".join(d for t, d in parts if t == b"tRNS")
    raw = zlib.decompress(b"".join(d for t, d in parts if t == b"IDAT"))
    stride = w * (1 if kind == 3 else 4)
    # The writer filters rows with Up (2) or not at all; bytes are added
    # a whole row at a time, as one integer whose bytes carry into none.
    low, high = int("7f" * stride, 16), int("80" * stride, 16)
    rows, above = [], 0
    for y in range(h):
        f = raw[y * (stride + 1)]
        assert f in (0, 2), (path, y, f)
        line = int.from_bytes(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)], "little")
        if f == 2:
            line = ((line & low) + (above & low)) ^ ((line ^ above) & high)
        rows.append(line.to_bytes(stride, "little"))
        above = line
    entries = [tuple(plte[i:i + 3]) for i in range(0, len(plte), 3)]
    return {"size": (w, h), "indexed": kind == 3, "entries": entries, "alpha": list(trns),
            "pixels": b"".join(rows)}


def pcx_indices(path):
    """The indices of an 8-bit PCX file, decoded here."""
    data = open(path, "rb").read()
    xmin, ymin, xmax, ymax = struct.unpack("<HHHH", data[4:12])
    per_line = struct.unpack("<H", data[66:68])[0]
    w, h = xmax - xmin + 1, ymax - ymin + 1
    out, pos = bytearray(), 128
    for _ in range(h):
        line = bytearray()
        while len(line) < per_line:
            b = data[pos]
            pos += 1
            if b >= 0xC0:
                line += bytes([data[pos]]) * (b & 0x3F)
                pos += 1
            else:
                line.append(b)
        out += line[:w]
    return bytes(out)


def rgba_of(expected):
    if not expected["indexed"]:
        return expected["pixels"]
    colours = [bytes(e) + bytes([expected["alpha"][i] if i < len(expected["alpha"]) else 255])
               for i, e in enumerate(expected["entries"])]
    return b"".join(colours[i] for i in expected["pixels"])


def same_rgba(got, want):
    """RGBA pixels alike, the colour of a transparent one aside."""
    if got == want:
        return True
    if len(got) != len(want):
        return False
    for i in range(0, len(want), 4):
        if got[i + 3] != want[i + 3] or (want[i + 3] and got[i:i + 3] != want[i:i + 3]):
            return False
    return True


def read_pillow(files):
    try:
        from PIL import Image
    except ImportError:
        return None
    faults = []
    for path, want in files:
        with Image.open(path) as im:
            im.load()
            if im.size != want["size"]:
                faults.append("%s: %s pixels" % (path, im.size))
            elif want["indexed"]:
                palette = im.getpalette()[:3 * len(want["entries"])]
                alpha = im.info.get("transparency")
                alpha = list(alpha) if isinstance(alpha, bytes) else [] if alpha is None else \
                    [0 if i == alpha else 255 for i in range(alpha + 1)]
                if im.mode != "P" or im.tobytes() != want["pixels"]:
                    faults.append("%s: not the indices written (mode %s)" % (path, im.mode))
                if palette != [c for e in want["entries"] for c in e] or alpha != want["alpha"]:
                    faults.append("%s: not the colours written" % path)
            elif im.mode != "RGBA" or im.tobytes() != want["pixels"]:
                faults.append("%s: not the pixels written (mode %s)" % (path, im.mode))
    return faults


def read_imagemagick(files):
    convert = "/usr/bin/convert"
    if not os.path.exists(convert):
        return None
    faults = []
    for path, want in files:
        # Debian's policy for ImageMagick refuses pictures past 16000 pixels
        # a side, as a page of up to 16384 can be.
        if max(want["size"]) > 16000:
            print("%s: past ImageMagick's 16000 pixels a side, not read" % path)
            continue
        got = subprocess.run([convert, path, "-depth", "8", "rgba:-"], capture_output=True)
        if got.returncode != 0:
            faults.append("%s: %s" % (path, got.stderr.decode(errors="replace").strip()))
        elif not same_rgba(got.stdout, rgba_of(want)):
            faults.append("%s: not the pixels written" % path)
    return faults


def read_gimp(files, work):
    gimp = shutil.which("gimp-console") or shutil.which("gimp")
    if not gimp:
        return None
    # A profile of its own, and GIMP's raw export of each picture: indices
    # and alpha, or RGBA, with the colour map beside them.
    home = tempfile.mkdtemp(prefix="tilekit-gimp-", dir=work)
    config = os.path.join(home, "config")
    for folder in ("palettes", "brushes", "gradients", "patterns", "fonts"):
        os.makedirs(os.path.join(config, folder))
    script = []
    for k, (path, _) in enumerate(files):
        raw = os.path.join(home, "%d.data" % k)
        script.append('(let* ((img (car (gimp-file-load RUN-NONINTERACTIVE "%s" "%s")))'
                      ' (d (car (gimp-image-get-active-drawable img))))'
                      ' (file-raw-save RUN-NONINTERACTIVE img d "%s" "%s")'
                      ' (gimp-message (string-append "read %d " (number->string (car (gimp-image-base-type img)))'
                      ' " " (number->string (car (gimp-drawable-bpp d))))))' % (path, path, raw, raw, k))
    args = [gimp, "-i", "-f", "--batch-interpreter", "plug-in-script-fu-eval"]
    for s in script:
        args += ["-b", s]
    r = subprocess.run(args + ["-b", "(gimp-quit 0)"], capture_output=True, timeout=600,
                       env=dict(os.environ, GIMP2_DIRECTORY=config, HOME=home))
    said = (r.stdout + r.stderr).decode("utf-8", "replace")
    faults = []
    for k, (path, want) in enumerate(files):
        line = [l for l in said.splitlines() if "read %d " % k in l]
        if not line:
            faults.append("%s: GIMP did not read it: %s" % (path, said[-2000:]))
            continue
        base, bpp = map(int, line[0].split("read %d " % k, 1)[1].split()[:2])
        data = open(os.path.join(home, "%d.data" % k), "rb").read()
        if want["indexed"]:
            # GIMP keeps the colour map as the file gives it; an alpha
            # channel comes with tRNS.
            pal = open(os.path.join(home, "%d.data.pal" % k), "rb").read()
            alpha = dict(enumerate(want["alpha"]))
            if base != 2 or bpp != 2:
                faults.append("%s: GIMP read it as type %d, %d bytes a pixel" % (path, base, bpp))
            elif data[0::2] != want["pixels"] or pal != bytes(c for e in want["entries"] for c in e):
                faults.append("%s: GIMP read other indices or colours" % path)
            elif data[1::2] != bytes(alpha.get(i, 255) for i in want["pixels"]):
                faults.append("%s: GIMP read other alphas" % path)
        elif base != 0 or bpp != 4 or not same_rgba(data, want["pixels"]):
            faults.append("%s: GIMP read other pixels (type %d, %d bytes a pixel)" % (path, base, bpp))
    shutil.rmtree(home, True)
    return faults


def run(program, args, cwd):
    r = subprocess.run([program] + args, cwd=cwd, capture_output=True)
    assert r.returncode == 0, (program, args, r.stdout.decode(errors="replace"))


def pictures(args):
    """Each file to read, with what a reader must find in it."""
    files = []
    work = args.work
    shutil.rmtree(work, True)
    os.makedirs(work)
    sets = {"sample": (os.path.join(args.sample, "sample.dt1"), os.path.join(args.sample, "palette.dat"))}
    generated = os.path.join(work, "generated")
    os.makedirs(generated)
    run(args.make_workload, [generated, "20"], work)
    sets["work"] = (os.path.join(generated, "work.dt1"), os.path.join(generated, "palette.dat"))
    for name, (dt1, palette) in sets.items():
        base = os.path.join(work, name)
        for sub in ("pcx", "png", "view", "flags", "laid"):
            os.makedirs(os.path.join(base, sub))
            shutil.copy(dt1, os.path.join(base, sub, name + ".dt1"))
            shutil.copy(palette, os.path.join(base, sub, "palette.dat"))
        run(args.tilerip, [name + ".dt1", "-pal", "palette.dat"], os.path.join(base, "pcx"))
        run(args.tilerip, [name + ".dt1", "-pal", "palette.dat", "-png"], os.path.join(base, "png"))
        run(args.tileview, [name + ".dt1", "-pal", "palette.dat"], os.path.join(base, "view"))
        run(args.tileview, [name + ".dt1", "-pal", "palette.dat", "-flags"], os.path.join(base, "flags"))
        run(args.tileview, [name + ".dt1", "-pal", "palette.dat", "-lay"], os.path.join(base, "laid"))
        game = open(palette, "rb").read()
        for f in sorted(os.listdir(os.path.join(base, "png"))):
            if not f.endswith(".png"):
                continue
            path = os.path.join(base, "png", f)
            want = png_file(path)
            # The indices of the PCX sheet, the palette file's colours
            # (stored blue, green, red) but for entry 0, the background, which
            # alone is transparent.
            want["pixels"] = pcx_indices(os.path.join(base, "pcx", f[:-4] + ".pcx"))
            assert want["entries"][1:] == [tuple(game[3 * i + 2::-1][:3]) for i in range(1, 256)], path
            assert want["alpha"] == [0], path
            files.append((path, want))
        for sub in ("view", "flags", "laid"):
            for f in sorted(os.listdir(os.path.join(base, sub))):
                if f.endswith(".png") and (sub != "laid" or "-laid" in f):
                    path = os.path.join(base, sub, f)
                    files.append((path, png_file(path)))
    kinds = {want["indexed"] for _, want in files}
    assert kinds == {True, False}, "no RGBA page, or no indexed picture"
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("reader", choices=["pillow", "imagemagick", "gimp"])
    for option in ("--tilerip", "--tileview", "--make-workload", "--sample", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for name in ("tilerip", "tileview", "make_workload", "sample", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    files = pictures(args)
    if args.reader == "pillow":
        faults = read_pillow(files)
    elif args.reader == "imagemagick":
        faults = read_imagemagick(files)
    else:
        # GIMP takes seconds a picture: the largest sheet of each set, a
        # page of each kind and a laid picture.
        chosen = [max((f for f in files if "/%s/png/" % name in f[0]), key=lambda f: len(f[1]["pixels"]))
                  for name in ("sample", "work")]
        for indexed in (True, False):
            chosen.append(next(f for f in files if "/png/" not in f[0] and f[1]["indexed"] == indexed))
        chosen.append(next(f for f in files if "/laid/" in f[0]))
        files = chosen
        faults = read_gimp(files, args.work)
    if faults is None:
        print("%s is not installed" % args.reader)
        return SKIPPED
    for f in faults:
        print(f)
    print("%s, %d pictures: %s" % (args.reader, len(files), "faults" if faults else "read as written"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
