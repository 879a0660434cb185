# Helpers for make_fixtures.sh: cutting the base set out of the sample,
# painting by index, reading what a program did to a sheet's palette, and
# working out what a packer that reads sheets by colour can recover.
import struct
import sys
import zlib

from PIL import Image

SQUARE = 6
PCX_BACKGROUND = (97, 97, 97)  # the grey tilerip writes as colour 0 of a PCX


def game_palette(path):
    raw = open(path, 'rb').read()
    # Stored blue, green, red.
    return [(raw[3 * i + 2], raw[3 * i + 1], raw[3 * i]) for i in range(256)]


def png_chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        n, = struct.unpack('>I', data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n


def is_png(data):
    return data[:8] == b'\x89PNG\r\n\x1a\n'


# What a program left in a sheet, from the file's own chunks and header.
def sheet_facts(path):
    data = open(path, 'rb').read()
    if is_png(data):
        chunks = dict(png_chunks(data))
        ihdr = chunks[b'IHDR']
        kinds = {0: 'grey', 2: 'RGB', 3: 'indexed', 4: 'grey+alpha', 6: 'RGBA'}
        facts = {'format': 'PNG', 'type': kinds[ihdr[9]], 'bits': ihdr[8],
                 'interlaced': ihdr[12] == 1}
        if b'PLTE' in chunks:
            plte = chunks[b'PLTE']
            facts['entries'] = [tuple(plte[3 * i:3 * i + 3]) for i in range(len(plte) // 3)]
        trns = chunks.get(b'tRNS')
        facts['trns'] = None if trns is None else list(trns)
        facts['chunks'] = [t.decode() for t, _ in png_chunks(data)]
        return facts
    bits = data[3] * data[65]
    facts = {'format': 'PCX', 'type': f'{bits}-bit', 'bits': bits}
    if bits == 8 and len(data) > 769 and data[-769] == 12:
        pal = data[-768:]
        facts['entries'] = [tuple(pal[3 * i:3 * i + 3]) for i in range(256)]
    return facts


def used_indices(path):
    im = Image.open(path)
    return sorted(set(im.getdata())) if im.mode == 'P' else None


def describe(path, base_path):
    """One line: what the program did to the palette of the base sheet."""
    f, b = sheet_facts(path), sheet_facts(base_path)
    if 'entries' not in f:
        if f['format'] == 'PNG':
            s = f"PNG {f['type']}, {f['bits']} bits a channel, no palette"
            if f['trns'] is not None:
                s += ', tRNS colour key ' + str(tuple(f['trns'][1::2]))
            return s
        return f"PCX {f['type']}, no palette"
    s = f"{f['format']} {f['type']}" + (f" {f['bits']}-bit" if f['format'] == 'PNG' else '')
    s += f", {len(f['entries'])} entries"
    same = sum(1 for i, c in enumerate(f['entries']) if i < len(b['entries']) and c == b['entries'][i])
    used = used_indices(path)
    kept = all(i < len(b['entries']) and f['entries'][i] == b['entries'][i] for i in used)
    s += f", {same} equal to the base's at the same index"
    s += ', used entries in place' if kept else ', used entries moved'
    if f['format'] == 'PNG':
        if f['trns'] is None:
            s += ', no tRNS'
        else:
            zero = [i for i, a in enumerate(f['trns']) if a == 0]
            s += ', tRNS alpha 0 at ' + ','.join(map(str, zero)) if zero else ', tRNS without alpha 0'
        if f['interlaced']:
            s += ', interlaced'
    return s


def steady_iccp(path):
    """Zeroes the creation date of an embedded colour profile, which Krita
    sets to the time of export, so that a rerun gives the same bytes."""
    data = open(path, 'rb').read()
    out = data[:8]
    for kind, body in png_chunks(data):
        if kind == b'iCCP':
            name = body.split(b'\0')[0]
            profile = bytearray(zlib.decompress(body[len(name) + 2:]))
            profile[24:36] = bytes(12)
            body = name + b'\0\0' + zlib.compress(bytes(profile), 9)
        out += struct.pack('>I', len(body)) + kind + body
        out += struct.pack('>I', zlib.crc32(kind + body))
    open(path, 'wb').write(out)


def paint(src, dst, x, y, index):
    im = Image.open(src)
    assert im.mode == 'P', src
    for j in range(y, y + SQUARE):
        for i in range(x, x + SQUARE):
            im.putpixel((i, j), index)
    extra = {'transparency': im.info['transparency']} if 'transparency' in im.info else {}
    im.save(dst, optimize=False, **extra)


def cut_base(table, sheets_dir, stem, out_dir):
    """The first row of fs, wu and wd, each on a sheet of its own; walls cut
    to 32 rows and 64 drawn columns, so the fixtures stay a few KB."""
    lines = open(table).read().splitlines()
    rows = {}
    for line in lines[1:]:
        cols = line.split('\t')
        if cols[1] in ('fs', 'wu', 'wd') and cols[1] not in rows:
            rows[cols[1]] = cols
    out = [lines[0]]
    for n, code in enumerate(('fs', 'wu', 'wd')):
        cols = rows[code]
        x, y = int(cols[2]), int(cols[3])
        im = Image.open(f'{sheets_dir}/{stem}-{code}.png')
        if code == 'fs':
            part = im.crop((x, y, x + 160, y + 80))
        else:
            column = im.crop((x, 0, x + 160, im.size[1]))
            first = next(r for r in range(column.size[1])
                         if any(column.getpixel((c, r)) for c in range(160)))
            part = column.crop((0, first, 160, first + 32))
            for r in range(32):
                for c in range(64, 160):
                    part.putpixel((c, r), 0)
        part.save(f'{out_dir}/tiles-{code}.png', optimize=False, transparency=0)
        out.append('\t'.join([str(n), code, '0', '0'] + cols[4:]))
    open(f'{out_dir}/tiles.txt', 'w', newline='\n').write('\n'.join(out) + '\n')


def game_indices(colour, game, shift):
    return [i for i in range(1, 256)
            if tuple(v >> shift for v in game[i]) == tuple(v >> shift for v in colour)]


def by_colour(path, game):
    """The indices a packer that reads the sheet by its colours would pack,
    or the reason it must refuse."""
    f = sheet_facts(path)
    if f['format'] == 'PCX' and 'entries' not in f:
        return None, f"a {f['type']} PCX"
    im = Image.open(path)
    if 'entries' in f and im.mode == 'P':
        shift = 2 if f['format'] == 'PCX' else 0
        alpha = f.get('trns') or []
        pixels = list(im.getdata())
        used = sorted(set(pixels))

        def entry_alpha(e):
            return alpha[e] if e < len(alpha) else 255

        def is_zero(e):
            if f['format'] == 'PNG':
                return entry_alpha(e) == 0
            return f['entries'][e] == PCX_BACKGROUND

        identity = all((e == 0 and is_zero(0)) or
                       (e != 0 and e < len(f['entries']) and not (f['format'] == 'PNG' and entry_alpha(e) != 255)
                        and tuple(v >> shift for v in f['entries'][e]) == tuple(v >> shift for v in game[e]))
                       for e in used)
        if identity:
            return pixels, None
        mapping = {}
        for e in used:
            if f['format'] == 'PNG' and 0 < entry_alpha(e) < 255:
                return None, f'entry {e} partly transparent'
            if is_zero(e):
                mapping[e] = 0
                continue
            found = game_indices(f['entries'][e], game, shift)
            if len(found) == 1:
                mapping[e] = found[0]
            elif e in found:
                mapping[e] = e
            else:
                return None, f"colour {f['entries'][e]} is game entries {found}"
        return [mapping[p] for p in pixels], None
    rgba = im.convert('RGBA')
    out = []
    for r, g, b, a in rgba.getdata():
        if a == 0:
            out.append(0)
            continue
        if a != 255:
            return None, 'partial alpha'
        found = game_indices((r, g, b), game, 0)
        if len(found) != 1:
            return None, f'colour {(r, g, b)} is game entries {found}'
        out.append(found[0])
    return out, None


def verdict(path, intended, game_path):
    got, reason = by_colour(path, game_palette(game_path))
    if got is None:
        return 'refuse', reason
    want = list(Image.open(intended).getdata())
    if got == want:
        return 'pack', ''
    wrong = sum(1 for a, b in zip(got, want) if a != b)
    return 'wrong', f'{wrong} pixels would pack other than painted'


if __name__ == '__main__':
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == 'cut':
        cut_base(*args)
    elif cmd == 'paint':
        paint(args[0], args[1], int(args[2]), int(args[3]), int(args[4]))
    elif cmd == 'steady-iccp':
        steady_iccp(args[0])
    elif cmd == 'describe':
        print(describe(args[0], args[1]))
    elif cmd == 'verdict':
        print('\t'.join(verdict(*args)))
    elif cmd == 'colour':
        # The colour entry N shows in a sheet.
        f = sheet_facts(args[0])
        print('%d,%d,%d' % f['entries'][int(args[1])])
    else:
        sys.exit('unknown command ' + cmd)
