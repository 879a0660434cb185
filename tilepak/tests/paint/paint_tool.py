# Helpers for make_fixtures.sh: cutting the base set out of the sample,
# painting by index, giving sheets the colour 0 earlier versions wrote,
# reading what a program did to a sheet's palette, and working out from the
# rules of reading by colour what tilepak -pal must pack, print or refuse.
import struct
import sys
import zlib

from PIL import Image

SQUARE = 6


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
    extra = {'transparency': im.info['transparency']} \
        if 'transparency' in im.info and dst.endswith('.png') else {}
    im.save(dst, optimize=False, **extra)


def write_game_palette(path):
    """A palette shaped like the game's (formats/tests/colour_fixtures.h makes
    the same): entry 0 the only black, no two entries alike even at 6 bits,
    202 grey 24 at 6 bits, 1 to 4 the darkest greys, 255 white, and other
    8-bit values none that a PCX file holds for their 6 bits."""
    def eight(s):
        v = (s << 2) + 1
        while v in (s << 2 | s >> 4, (s * 255 + 31) // 63):
            v += 1
        return v
    raw = bytearray(768)
    for i in range(1, 256):
        c = [(i & 7) * 9, (i >> 3 & 7) * 9, (i >> 6) * 20]
        if i <= 4 or i == 202:
            c = [24 if i == 202 else i] * 3
        rgb = [255] * 3 if i == 255 else [eight(v) for v in c]
        raw[3 * i:3 * i + 3] = bytes(reversed(rgb))
    open(path, 'wb').write(raw)


def draw_game_set(out_dir, palette_path):
    """Blocks of our own in the game-shaped palette: a static floor with dark
    edges, a patch of entry 202's grey and white glints, and an upper wall of
    bricks with 202 mortar and a window; as tilerip's PNG sheets and table."""
    pal = game_palette(palette_path)
    flat = [v for c in pal for v in c]
    fs = Image.new('P', (160, 80), 0)
    for y in range(80):
        for x in range(160):
            d = abs(x - 80) * 80 + abs(y - 40) * 160
            if d > 80 * 80:
                continue
            if d > 80 * 80 - 900:
                c = 1 + (x + y) % 4
            elif 100 <= x < 124 and 30 <= y < 46:
                c = 202
            elif (x * 7 + y * 13) % 97 == 0:
                c = 255
            else:
                c = 20 + (x // 8 + y // 4) % 150
            fs.putpixel((x, y), c)
    wu = Image.new('P', (160, 128), 0)
    for y in range(40, 128):
        for x in range(16, 144):
            if 60 <= x < 100 and 60 <= y < 92:
                continue
            row, col = (y - 40) // 12, (x - 16 + ((y - 40) // 12 % 2) * 10) // 20
            mortar = (y - 40) % 12 == 11 or (x - 16 + ((y - 40) // 12 % 2) * 10) % 20 == 19
            edge = x in (16, 143) or y == 40
            wu.putpixel((x, y), 2 if edge else 202 if mortar else 170 + (row * 5 + col * 3) % 60)
    for im, code in ((fs, 'fs'), (wu, 'wu')):
        im.putpalette(flat)
        im.save(f'{out_dir}/tiles-{code}.png', optimize=False, transparency=0)
    heading = ('*block\tpcx_file\tpcx_x\tpcx_y\tdirection\troof_y\ttile_sound\tanimated\t'
               'orientation\tmain_index\tsub_index\tframe_rarity\tunknown\t' +
               '\t'.join(f'{r}{c}' for r in range(1, 6) for c in range(1, 6)))
    rows = ['0\tfs\t0\t0\t3\t0\t0\t0\t0\t0\t0\t10\t0x40000000\t' + '\t'.join(['0'] * 25),
            '1\twu\t0\t0\t1\t0\t0\t0\t1\t2\t1\t10\t0x40000009\t' + '\t'.join(['0'] * 25)]
    open(f'{out_dir}/tiles.txt', 'w', newline='\n').write('\n'.join([heading] + rows) + '\n')


def paint_rgb(src, dst, x, y, colour):
    """A square of an RGB colour, the sheet saved as RGBA: what a program
    that flattens a sheet to RGB(A) does to one painted pure black."""
    im = Image.open(src).convert('RGBA')
    for j in range(y, y + SQUARE):
        for i in range(x, x + SQUARE):
            im.putpixel((i, j), tuple(colour) + (255,))
    im.save(dst, optimize=False)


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


# Colour 0 of the PCX sheets earlier versions wrote: grey 24, at 6 bits and
# as the file holds it.
OLD_PCX_BACKGROUND = (24, 24, 24)
OLD_PCX_BACKGROUND_8 = (97, 97, 97)


def six(c):
    return tuple(v >> 2 for v in c)


def eight_of_six(c):
    """Each channel a value that programs write for a 6-bit one."""
    def one(v):
        s = v >> 2
        return v in (s << 2, s << 2 | s >> 4, (s * 255 + 31) // 63)
    return all(one(v) for v in c)


class Game:
    """The game palette as tilepak compares sheets with it; the colour 0
    tilerip writes now is read from the base sheets it ripped."""

    def __init__(self, path, pcx_base, png_base):
        self.name = path.rsplit('/', 1)[-1]
        self.eight = game_palette(path)
        self.six = [six(c) for c in self.eight]
        self.pcx_background = six(sheet_facts(pcx_base)['entries'][0])
        self.png_background = sheet_facts(png_base)['entries'][0]
        light = [(299 * r + 587 * g + 114 * b, i) for i, (r, g, b) in enumerate(self.eight) if i]
        self.darkest = min(light)[1]

    def showing(self, colour, at_six):
        """The entries but 0 that show colour at that precision."""
        if at_six:
            return [i for i in range(1, 256) if self.six[i] == six(colour)]
        return [i for i in range(1, 256) if self.eight[i] == colour]

    def find(self, colour, precision):
        """(index, None, 'several'; found at 6 bits): a PCX at 6 bits, a PNG
        at 8 and, where allowed, at 6 where 8 finds nothing. Either format's
        background tilerip writes is colour 0 in both."""
        if precision != 'six':
            found = self.showing(colour, False)
            if colour == self.png_background:
                found.append(0)
            if found or precision == 'eight':
                return (found[0] if len(found) == 1 else 'several' if found else None), False
        if six(colour) in (self.pcx_background, six(self.png_background)):
            return 0, True
        found = self.showing(colour, True)
        return (found[0] if len(found) == 1 else 'several' if found else None), True

    def refusal(self, colour, at_six):
        found = self.showing(colour, at_six)
        if found:
            names = [str(e) for e in found]
            text = ('entries ' + ', '.join(names[:-1]) + ' and ' + names[-1]) if len(names) > 1 \
                else 'entry ' + names[0]
            return f'which is {text} of palette {self.name}: paint it with a colour of its own'
        if (six(colour) == self.six[0]) if at_six else (colour == self.eight[0]):
            d = self.darkest
            return (f'which is colour 0 of palette {self.name}, transparent in the game: paint it '
                    f'with a colour of the palette, such as entry {d} {colour_text(self.eight[d])}, '
                    'the darkest, or make it transparent')
        return 'which is not in palette ' + self.name


def colour_text(c):
    return '(%d, %d, %d)' % tuple(c)


def filled(colour):
    return ('no pixel is transparent: the program that saved it filled the background with '
            f'colour {colour_text(colour)}, as Krita\'s indexed export does; save the sheet again '
            'keeping its transparent background')


def by_colour(path, game):
    """What tilepak -pal makes of a sheet: (indices it packs, the line it
    prints) or (None, the part of its refusal after the sheet's name)."""
    f = sheet_facts(path)
    if f['format'] == 'PCX' and 'entries' not in f:
        return None, f"is not a 256 color image: a {f['type']} PCX; save it as 8-bit indexed or as PNG"
    im = Image.open(path)
    w = im.size[0]
    name = path.rsplit('/', 1)[-1]
    if im.mode != 'P':
        return true_colour(im, f, name, game)
    pcx = f['format'] == 'PCX'
    entries = f['entries']
    colours = [six(c) for c in entries] if pcx else entries
    # A PCX entry shows its file colour, which is the 6-bit one scaled.
    shown = entries
    alpha = f.get('trns') or []

    def alpha_of(e):
        return 255 if pcx or e >= len(alpha) else alpha[e]

    def as_written(e):
        if e >= len(colours):
            return False
        if pcx:
            if e == 0:
                return colours[0] in (OLD_PCX_BACKGROUND, game.pcx_background)
            return colours[e] == game.six[e]
        return alpha_of(0) == 0 if e == 0 else alpha_of(e) == 255 and colours[e] == game.eight[e]

    pixels = list(im.getdata())
    used = sorted(set(pixels))
    corner = pixels[0]
    if all(as_written(e) for e in used):
        if 0 in used or corner >= len(shown):
            return pixels, ''
        return None, filled(shown[corner])
    opaque = [e for e in used if e < len(colours) and alpha_of(e) == 255]
    all_six_bit = all(eight_of_six(shown[e]) for e in opaque)
    precision = 'six' if pcx else 'eight_then_six' if all_six_bit else 'eight'
    to, why = {}, {}
    for e in used:
        if e >= len(colours):
            why[e] = f'is entry {e}, past the {len(colours)} entries of its palette'
            continue
        if alpha_of(e) == 0:
            to[e] = 0
            continue
        if alpha_of(e) != 255:
            why[e] = (f'is colour {colour_text(shown[e])} at alpha {alpha_of(e)}, partly transparent: '
                      'a pixel is either opaque or fully transparent')
            continue
        index, at_six = game.find(shown[e], precision)
        if index == 'several':
            index = e if e in game.showing(shown[e], at_six) else None
        if index is None:
            why[e] = f'is colour {colour_text(shown[e])}, {game.refusal(shown[e], at_six)}'
        else:
            to[e] = index
    if 0 not in to.values() and corner < len(colours) and alpha_of(corner) == 255:
        c = shown[corner]
        if precision != 'eight' and six(c) == OLD_PCX_BACKGROUND:
            found = game.showing(c, True)
            where = (' and ' + ('entries ' if len(found) > 1 else 'entry ') +
                     ' and '.join(map(str, found)) + ' of palette ' + game.name) if found \
                else ' of sheets from earlier versions of tilerip'
            return None, (f'the pixel at 0, 0 is colour {colour_text(c)}, which is the background'
                          f'{where}: rip the DT1 file again for a background of its own colour')
        return None, filled(c)
    if why:
        n = next(n for n, p in enumerate(pixels) if p in why)
        return None, f'the pixel at {n % w}, {n // w} {why[pixels[n]]}'
    moved = sum(1 for p in pixels if to[p] != p)
    line = (f'sheet {name}: its palette was reordered by the program that saved it; '
            f'{moved} pixels packed by colour') if moved else ''
    return [to[p] for p in pixels], line


def true_colour(im, f, name, game):
    """by_colour for a PNG without a palette, pixel by pixel: the first
    refusal in the order of rows, after the ones that need the whole sheet."""
    w = im.size[0]
    rgba = list(im.convert('RGBA').getdata())
    out, refused, six_at, colour_0, all_six_bit, partial = [], [], None, False, True, False
    for n, (r, g, b, a) in enumerate(rgba):
        c = (r, g, b)
        if a == 0:
            out.append(0)
            colour_0 = True
            continue
        at = f'the pixel at {n % w}, {n // w} is colour {colour_text(c)}'
        if a != 255:
            partial = True
            refused.append((n, f'{at} at alpha {a}, partly transparent: a pixel is either opaque or fully transparent'))
            continue
        six_bit = eight_of_six(c)
        all_six_bit = all_six_bit and six_bit
        index, at_six = game.find(c, 'eight_then_six' if six_bit else 'eight')
        if index in (None, 'several'):
            refused.append((n, f'{at}, {game.refusal(c, at_six)}'))
            continue
        if at_six and six_at is None:
            six_at = (n, f'{at}, {game.refusal(c, False)}')
        colour_0 = colour_0 or index == 0
        out.append(index)
    if not colour_0 and not partial:
        return None, filled(rgba[0][:3])
    if six_at and not all_six_bit:
        refused.append(six_at)
    if refused:
        return None, min(refused)[1]
    kind = {'RGB': 'an RGB', 'RGBA': 'an RGBA', 'grey': 'a grey', 'grey+alpha': 'a grey and alpha'}[f['type']]
    opaque = sum(1 for p in rgba if p[3] != 0)
    return out, f'sheet {name}: {kind} image without a palette; {opaque} pixels packed by colour'


def verdict(path, intended, game_path, pcx_base, png_base):
    """pack and the line tilepak prints, refuse and its message, or wrong:
    packed, but not as painted."""
    got, text = by_colour(path, Game(game_path, pcx_base, png_base))
    if got is None:
        return 'refuse', text
    want = list(Image.open(intended).getdata())
    if got == want:
        return 'pack', text
    wrong = sum(1 for a, b in zip(got, want) if a != b)
    return 'wrong', f'{wrong} pixels would pack other than painted'


def old_background(path, game_path):
    """Gives colour 0 the colour earlier versions of tilerip wrote: grey 24
    in a PCX, the palette file's entry 0 in a PNG; every other byte kept."""
    data = bytearray(open(path, 'rb').read())
    if is_png(data):
        pos = 8
        while data[pos + 4:pos + 8] != b'PLTE':
            pos += 12 + struct.unpack('>I', data[pos:pos + 4])[0]
        n = struct.unpack('>I', data[pos:pos + 4])[0]
        data[pos + 8:pos + 11] = bytes(game_palette(game_path)[0])
        data[pos + 8 + n:pos + 12 + n] = struct.pack('>I', zlib.crc32(data[pos + 4:pos + 8 + n]))
    else:
        assert data[-769] == 12, path
        data[-768:-765] = bytes(OLD_PCX_BACKGROUND_8)
    open(path, 'wb').write(data)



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
    elif cmd == 'old-background':
        old_background(*args)
    elif cmd == 'game-palette':
        write_game_palette(args[0])
    elif cmd == 'draw-game-set':
        draw_game_set(*args)
    elif cmd == 'paint-rgb':
        paint_rgb(args[0], args[1], int(args[2]), int(args[3]), [int(v) for v in args[4].split(',')])

    elif cmd == 'colour':
        # The colour entry N shows in a sheet.
        f = sheet_facts(args[0])
        print('%d,%d,%d' % f['entries'][int(args[1])])
    else:
        sys.exit('unknown command ' + cmd)
