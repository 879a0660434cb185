#!/usr/bin/env bash
# Remakes the seed corpora from the project's own tools and sample.
#   fuzz/make_seeds.sh <build directory>
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/sample/make_sample" .
# One block of each kind, from the sample's own sheets.
{ head -n 1 sample.txt; awk -F'\t' 'NR == 2 || NR == 8 || NR == 11 || NR == 15' sample.txt |
    awk -F'\t' 'BEGIN { OFS = "\t" } { $1 = NR - 1; print }'; } > small.txt
for k in fa fs wu wd; do cp "sample-$k.pcx" "small-$k.pcx"; done
"$build/tilepak/tilepak" small.txt > /dev/null

seed() { mkdir -p "$here/corpus/$1"; cp "$2" "$here/corpus/$1/$3"; }
seed dt1_fuzz NEW_small.dt1 small.dt1
head -c 276 NEW_small.dt1 > header.dt1 && seed dt1_fuzz header.dt1 header-only.dt1
head -c 2000 NEW_small.dt1 > cut.dt1 && seed dt1_fuzz cut.dt1 cut-short.dt1
seed view_fuzz NEW_small.dt1 small.dt1
seed view_fuzz header.dt1 header-only.dt1
seed view_fuzz cut.dt1 cut-short.dt1
"$build/tilepak/tilepak" sample.txt > /dev/null && seed view_fuzz NEW_sample.dt1 sample.dt1
{ printf '\x00\x00'; cat NEW_small.dt1; } > pick.bin && seed pick_fuzz pick.bin small.bin
seed table_fuzz small.txt small.txt
head -c 400 small.txt > cut.txt && seed table_fuzz cut.txt cut-short.txt
seed colormap_fuzz <(printf '\x00\x03'; cat palette.dat; echo 0; for i in $(seq 255); do echo -1; done) searched.txt
seed colormap_fuzz <(printf '\x00\x01'; head -c 256 palette.dat; seq 0 255 | sed 's/^1/-1/') mixed.txt
# Sub-tile data from the small file: a raw diamond and a run-length cell,
# after the harness's position, format and length bytes.
seed subtile_fuzz <(printf '\x04\x00\x04\x00\x01\x00\x00'; head -c 256 /dev/zero | tr '\0' '\7') raw.bin
seed subtile_fuzz <(printf '\x04\x00\x10\x00\x00\x01\x10\x00\x00'; tail -c 700 NEW_small.dt1) rle.bin
seed sheet_fuzz <(printf '\x00\x30\x20\x05\x00\xfb\xff'; tail -c 2000 sample-wu.pcx) straddling.bin
seed sheet_fuzz <(printf '\x00\x20\x0f\x00\x00\x00\x00'; head -c 512 /dev/zero | tr '\0' '\200') full.bin
# PNG sheets: one of tilerip's, and those of other writers the tests read.
"$build/tilerip/tilerip" NEW_small.dt1 -png -pal palette.dat > /dev/null
seed png_fuzz NEW_small-wu.png tilerip-wu.png
for f in "$here"/../formats/tests/png/*.png; do seed png_fuzz "$f" "$(basename "$f")"; done
# The extreme shapes, which random bytes seldom reach: the densest run-length
# rows, shifted rows, full rows, and PCX headers at and past every limit.
python3 "$here/shape_seeds.py" "$here/corpus"
