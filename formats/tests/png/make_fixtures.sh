#!/usr/bin/env bash
# Remakes the PNG files of other writers that the tests read. Needs
# ImageMagick (Debian's imagemagick) and Pillow (python3-pil); the tests
# themselves need neither.
#   formats/tests/png/make_fixtures.sh
set -euo pipefail
cd "$(dirname "$0")"
im=/usr/bin/convert

# ImageMagick chooses its own palette order; its own reading of each file,
# as RGBA bytes, is what the indices are checked against.
$im -size 37x23 xc:none -fill red -draw 'rectangle 2,2 20,15' \
    -fill '#3060a0' -draw 'circle 25,12 30,18' -fill '#10f080' -draw 'point 36,22' \
    -type Palette PNG8:im-palette.png
$im im-palette.png rgba:im-palette.rgba
$im -size 41x19 gradient:'#200010-#e0f040' -colors 12 -interlace PNG -define png:bit-depth=4 \
    -type Palette PNG8:im-interlaced.png
$im im-interlaced.png rgba:im-interlaced.rgba

# Pillow keeps the indices it is given: pixel (x, y) is (3x + 5y + y * y)
# modulo the number of colours, at 1, 2, 4 and 8 bits.
/usr/bin/python3 - <<'PY'
from PIL import Image
for bits in (1, 2, 4, 8):
    colours = 1 << bits
    im = Image.new("P", (29, 13))
    im.putdata([(3 * x + 5 * y + y * y) % colours for y in range(13) for x in range(29)])
    im.putpalette([v for i in range(colours) for v in (i * 7 % 256, 255 - i, i * 31 % 256)])
    extra = {"transparency": 0} if bits == 8 else {}
    im.save(f"pil-{bits}bit.png", bits=bits, optimize=False, **extra)
PY
file ./*.png
