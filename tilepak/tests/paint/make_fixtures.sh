#!/usr/bin/env bash
# Remakes the sheets that real paint programs save, which the tilepak tests
# read: a three-block set (a static floor, an upper and a lower wall) cut out
# of the bundled sample, one folder per program and save mode with one sheet
# edited the way a modder would (the old-* folders start from the sheets as
# earlier versions of tilerip wrote them), the DT1 files the edits are meant
# to give (expect-*.dt1), and cases.tsv, which says for each folder what the
# program did to the palette and whether tilepak -pal must pack it, and the
# line it then prints, or refuse it, and with what message.
#
# Needs GIMP, ImageMagick, GraphicsMagick, zopflipng, pngquant, optipng,
# vips, Krita with xvfb-run, and Pillow (python3-pil); the tests need none
# of them.
#   tilepak/tests/paint/make_fixtures.sh <tilerip> <tilepak>
# or with TILERIP and TILEPAK set.
set -euo pipefail
tilerip=$(realpath "${1:-${TILERIP:?give the tilerip binary}}")
tilepak=$(realpath "${2:-${TILEPAK:?give the tilepak binary}}")
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../../../sample
py=/usr/bin/python3
tool="$py $here/paint_tool.py"
im=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "programs:"
dpkg-query -W -f '  ${Package} ${Version}\n' gimp imagemagick graphicsmagick zopfli pngquant \
  optipng libvips-tools krita python3-pil
$im -version | head -n 1 | sed 's/^/  /'
gm version | head -n 1 | sed 's/^/  /'
echo "  GIMP $(gimp-console --version | sed 's/.* //')"
echo "  pngquant $(pngquant --version)"
optipng --version | head -n 1 | sed 's/^/  /'
echo "  $(vips --version)"
echo "  Pillow $($py -c 'import PIL; print(PIL.__version__)')"

# The base set: rip the sample, keep one block of each kind, pack that, and
# rip the result as PCX and as PNG.
mkdir -p "$work/full" "$work/cut" "$work/pcx" "$work/png"
cp "$sample/sample.dt1" "$sample/palette.dat" "$work/full/"
(cd "$work/full" && "$tilerip" sample.dt1 -pal palette.dat -png >/dev/null)
$tool cut "$work/full/sample.txt" "$work/full" sample "$work/cut"
(cd "$work/cut" && "$tilepak" tiles.txt >/dev/null && mv NEW_tiles.dt1 tiles.dt1)
cp "$work/cut/tiles.dt1" "$work/pcx/"
cp "$work/cut/tiles.dt1" "$work/png/"
(cd "$work/pcx" && "$tilerip" tiles.dt1 -pal "$sample/palette.dat" >/dev/null)
(cd "$work/png" && "$tilerip" tiles.dt1 -pal "$sample/palette.dat" -png >/dev/null)
rm "$work/pcx/tiles.dt1" "$work/png/tiles.dt1"
# The same sheets as earlier versions of tilerip wrote them: only colour 0
# differs.
for f in pcx png; do
  mkdir -p "$work/old-$f"
  cp "$work/$f"/* "$work/old-$f/"
  for s in "$work/old-$f"/tiles-*.$f; do $tool old-background "$s" "$sample/palette.dat"; done
done

find "$here" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
rm -f "$here"/expect-*.dt1 "$here/cases.tsv"
cp "$sample/palette.dat" "$here/palette.dat"

# Each edit is a 6 x 6 square of one game colour inside the drawn part of a
# block: entry 37 of the palette, which no other entry holds even at 6 bits;
# entry 15, grey 24 at 6 bits as earlier versions' PCX background; entry 32,
# the first of the entries that are black, which a program that picks the
# first entry of a colour paints black as.
declare -A edit_sheet=([fs37]=fs [wd37]=wd [fs15]=fs [fs32]=fs)
declare -A edit_x=([fs37]=77 [wd37]=20 [fs15]=77 [fs32]=77)
declare -A edit_y=([fs37]=37 [wd37]=10 [fs15]=37 [fs32]=37)
declare -A edit_index=([fs37]=37 [wd37]=37 [fs15]=15 [fs32]=32)
# What the edit is meant to give: the square painted by index, packed.
for e in fs37 wd37 fs15 fs32 none; do
  mkdir -p "$work/expect-$e"
  cp "$work/png"/* "$work/expect-$e/"
  if [ $e != none ]; then
    s=${edit_sheet[$e]}
    $tool paint "$work/png/tiles-$s.png" "$work/expect-$e/tiles-$s.png" \
      "${edit_x[$e]}" "${edit_y[$e]}" "${edit_index[$e]}"
  fi
  (cd "$work/expect-$e" && "$tilepak" tiles.txt >/dev/null)
done
cp "$work/expect-fs37/NEW_tiles.dt1" "$here/expect-fs37.dt1"
cp "$work/expect-wd37/NEW_tiles.dt1" "$here/expect-wd37.dt1"
cp "$work/expect-fs15/NEW_tiles.dt1" "$here/expect-fs15.dt1"
cp "$work/expect-fs32/NEW_tiles.dt1" "$here/expect-fs32.dt1"
cp "$work/expect-none/NEW_tiles.dt1" "$here/expect-untouched.dt1"

# new_case <name> <pcx|png> <edit> [old]: a folder holding the base set of
# that format, as tilerip writes it or as earlier versions did; the edit's
# sheet is $sheet, $x $y the square's corner, $x2 $y2 its far corner, $in
# the sheet a program reads.
new_case() {
  name=$1 base=$2 edit=$3 from=$work/${4:+old-}$2
  dir=$here/$name
  mkdir -p "$dir"
  cp "$from"/* "$dir/"
  sheet=${edit_sheet[$edit]:-fs}
  x=${edit_x[$edit]:-0} y=${edit_y[$edit]:-0}
  x2=$((x + 5)) y2=$((y + 5))
  in=tiles-$sheet.$base
}
# The colour of game entry N as the sheet shows it.
colour_of() { $tool colour "$dir/$in" "$1"; }

rows=()
# add_case <expected DT1 or -> <program> <command>: measures what the
# program did and works out from the rules of reading by colour what
# tilepak -pal must do: pack the edit, printing a line when it renumbers, or
# refuse with a message.
add_case() {
  local expect_file=$1 program=$2 command=$3 out
  out=$(cd "$dir" && ls tiles-$sheet.* | head -n 1)
  [ "$(cd "$dir" && ls tiles-$sheet.* | wc -l)" = 1 ]
  local note verdict text intended prints= result
  note=$($tool describe "$dir/$out" "$from/tiles-$sheet.$base")
  intended=$work/expect-$edit/tiles-$sheet.png
  IFS=$'\t' read -r verdict text < <($tool verdict "$dir/$out" "$intended" "$here/palette.dat" \
    "$work/pcx/tiles-fs.pcx" "$work/png/tiles-fs.png"; echo)
  case $verdict in
    pack) result=$expect_file prints=$text ;;
    refuse)
      if [[ $text == is* ]]; then result="sheet $out $text"
      else result="sheet $out: $text"; fi ;;
    *) echo "$name: $text" >&2; exit 1 ;;
  esac
  local row
  printf -v row '%s\t' "$name" "$out" "$program" "$command" "$verdict" "$result" "$prints"
  rows+=("$row$note")
}

# The untouched rips, and the same sheets as earlier versions wrote them.
new_case tilerip-pcx pcx none
add_case expect-untouched.dt1 tilerip "tilerip tiles.dt1 -pal palette.dat"
new_case tilerip-png png none
add_case expect-untouched.dt1 tilerip "tilerip tiles.dt1 -pal palette.dat -png"
new_case old-tilerip-pcx pcx none old
add_case expect-untouched.dt1 tilerip "earlier tilerip tiles.dt1 -pal palette.dat: colour 0 grey (97, 97, 97)"
new_case old-tilerip-png png none old
add_case expect-untouched.dt1 tilerip \
  "earlier tilerip tiles.dt1 -pal palette.dat -png: colour 0 the palette's entry 0, transparent"

# GIMP in batch mode, with a profile of its own that writes no metadata.
export GIMP2_DIRECTORY=$work/gimp-profile
mkdir -p "$GIMP2_DIRECTORY"
printf '%s\n' '(export-color-profile no)' '(export-metadata-exif no)' '(export-metadata-xmp no)' \
  '(export-metadata-iptc no)' > "$GIMP2_DIRECTORY/gimprc"
gimp_paint() {  # <r g b> <save call, with img, d and f bound>
  local script="(let* ((f \"$in\") (img (car (gimp-file-load RUN-NONINTERACTIVE f f)))
      (d (car (gimp-image-get-active-drawable img))))
    (gimp-context-set-foreground (list $1))
    (gimp-image-select-rectangle img CHANNEL-OP-REPLACE $x $y 6 6)
    (gimp-edit-fill d FILL-FOREGROUND)
    (gimp-selection-none img)
    $2)"
  (cd "$dir" && gimp-console -i -b "$script" -b '(gimp-quit 0)' >/dev/null 2>&1)
  echo "gimp-console -i -b '$(echo $script)' -b '(gimp-quit 0)'"
}
gimp_png='(file-png-save2 RUN-NONINTERACTIVE img d f f 0 9 0 0 0 0 0 0 0)'
gimp_pcx='(file-pcx-save RUN-NONINTERACTIVE img d f f)'

# Black is game entries 32, 64 and on; GIMP paints it as the first. On an
# earlier version's sheet, black is also colour 0, and GIMP moves entries.
new_case gimp-png-black png fs32
add_case expect-fs32.dt1 GIMP "$(gimp_paint '0 0 0' "$gimp_png")"
new_case old-gimp-png-black png fs32 old
add_case - GIMP "$(gimp_paint '0 0 0' "$gimp_png")"
new_case gimp-png png fs37
add_case expect-fs37.dt1 GIMP "$(gimp_paint "$(colour_of 37 | tr , ' ')" "$gimp_png")"
new_case gimp-pcx pcx fs37
add_case expect-fs37.dt1 GIMP "$(gimp_paint "$(colour_of 37 | tr , ' ')" "$gimp_pcx")"
# Entry 15 shows grey 24 at 6 bits, the background of earlier versions; the
# background now has a grey of its own. On an earlier version's sheet GIMP
# paints that grey as entry 0, and the file is one with a transparent
# square: no case can tell it from that.
new_case gimp-pcx-grey pcx fs15
add_case expect-fs15.dt1 GIMP "$(gimp_paint "$(colour_of 15 | tr , ' ')" "$gimp_pcx")"

# ImageMagick, drawing the square by colour; PNG date chunks left out so
# that a rerun gives the same bytes.
im_draw() {  # <out> <more options...>
  local out=$1; shift
  local cmd=(-fill "rgb($(colour_of 37))" -draw "rectangle $x,$y $x2,$y2" "$@" "$out")
  (cd "$dir" && $im "$in" "${cmd[@]}")
  local o
  o=${out#*:}
  [ "$o" = "$in" ] || rm "$dir/$in"
  echo "convert $in ${cmd[*]}" | sed "s/-draw rectangle \([^ ]*\) \([^ ]*\)/-draw 'rectangle \1 \2'/"
}
nodate=(-define png:exclude-chunks=date,time)

new_case im-png8 png fs37
add_case expect-fs37.dt1 ImageMagick "$(im_draw PNG8:tiles-fs.png "${nodate[@]}")"
new_case im-png8-wd png wd37
add_case expect-wd37.dt1 ImageMagick "$(im_draw PNG8:tiles-wd.png "${nodate[@]}")"
new_case im-pcx-palette pcx fs37
add_case expect-fs37.dt1 ImageMagick "$(im_draw tiles-fs.pcx -type Palette)"
# The palette rebuilt from an earlier version's sheet: its background
# shows the grey of entry 15.
new_case old-im-pcx-palette pcx fs37 old
add_case - ImageMagick "$(im_draw tiles-fs.pcx -type Palette)"
new_case im-pcx-to-png pcx fs37
add_case expect-fs37.dt1 ImageMagick "$(im_draw tiles-fs.png "${nodate[@]}")"
new_case im-png-rgb png fs37
add_case expect-fs37.dt1 ImageMagick "$(im_draw PNG24:tiles-fs.png "${nodate[@]}")"
new_case im-png-rgba png fs37
add_case expect-fs37.dt1 ImageMagick "$(im_draw PNG32:tiles-fs.png "${nodate[@]}")"
new_case im-pcx-24bit pcx fs37
add_case expect-fs37.dt1 ImageMagick "$(im_draw tiles-fs.pcx -type TrueColor)"

# GraphicsMagick, the same way.
gm_draw() {  # <out> <more options...>
  local out=$1; shift
  local cmd=(-fill "rgb($(colour_of 37))" -draw "rectangle $x,$y $x2,$y2" "$@" "$out")
  (cd "$dir" && gm convert "$in" "${cmd[@]}")
  [ "$out" = "$in" ] || rm "$dir/$in"
  echo "gm convert $in ${cmd[*]}" | sed "s/-draw rectangle \([^ ]*\) \([^ ]*\)/-draw 'rectangle \1 \2'/"
}
new_case gm-png png fs37
add_case expect-fs37.dt1 GraphicsMagick "$(gm_draw tiles-fs.png "${nodate[@]}")"
new_case gm-pcx pcx fs37
add_case expect-fs37.dt1 GraphicsMagick "$(gm_draw tiles-fs.pcx)"

# The optimisers and Krita only save: the square is painted by index first.
by_index() {
  $tool paint "$dir/$in" "$dir/$in" "$x" "$y" 37
}
pre="square painted by index with Pillow, then"
new_case zopflipng png fs37
by_index
(cd "$dir" && zopflipng -y tiles-fs.png tiles-fs.png >/dev/null)
add_case expect-fs37.dt1 zopflipng "$pre zopflipng -y tiles-fs.png tiles-fs.png"
new_case pngquant png fs37
by_index
(cd "$dir" && pngquant --force --output tiles-fs.png 256 tiles-fs.png)
add_case expect-fs37.dt1 pngquant \
  "$pre pngquant --force --output tiles-fs.png 256 tiles-fs.png"
new_case optipng png fs37
by_index
(cd "$dir" && optipng -quiet -o2 tiles-fs.png)
add_case expect-fs37.dt1 optipng "$pre optipng -o2 tiles-fs.png"

new_case vips-palette png fs37
by_index
mv "$dir/$in" "$work/vips-in.png"
vips copy "$work/vips-in.png" "$dir/$in[palette]"
add_case expect-fs37.dt1 libvips "$pre vips copy in.png 'tiles-fs.png[palette]'"

# Krita's batch export takes the PNG options it last saved with, from its
# kritarc; a profile of its own for each mode.
krita_export() {  # <indexed: true|false> <alpha: true|false>
  local home=$work/krita-$1 cfg
  mkdir -p "$home/.config"
  cfg='<!DOCTYPE params>\n<params version="1">\n'
  cfg+=' <param name="alpha" type="bool"><![CDATA['$2']]></param>\n'
  cfg+=' <param name="indexed" type="bool"><![CDATA['$1']]></param>\n'
  cfg+=' <param name="compression" type="int"><![CDATA[9]]></param>\n'
  cfg+=' <param name="interlaced" type="bool"><![CDATA[false]]></param>\n'
  cfg+=' <param name="saveSRGBProfile" type="bool"><![CDATA[false]]></param>\n'
  cfg+=' <param name="forceSRGB" type="bool"><![CDATA[false]]></param>\n'
  cfg+=' <param name="storeMetaData" type="bool"><![CDATA[false]]></param>\n'
  cfg+=' <param name="storeAuthor" type="bool"><![CDATA[false]]></param>\n</params>\n'
  [ "$1" = default ] ||
    printf '%s\n' "ExportConfiguration-image/png=$cfg" "ExportConfiguration-PNG=$cfg" \
      > "$home/.config/kritarc"
  mv "$dir/$in" "$work/krita-in.png"
  (cd "$dir" && HOME=$home xvfb-run -a krita --export --export-filename "$in" "$work/krita-in.png" \
    >/dev/null 2>&1)
  $tool steady-iccp "$dir/$in"
}
new_case krita-indexed png fs37
by_index
krita_export true false
krita="xvfb-run -a krita --export --export-filename tiles-fs.png in.png"
add_case expect-fs37.dt1 Krita "$pre $krita, PNG options indexed on, alpha off"
new_case krita-default png fs37
by_index
krita_export default default
add_case expect-fs37.dt1 Krita \
  "$pre $krita, default PNG options (the date in its colour profile zeroed)"

{
  printf 'case\tsheet\tprogram\tcommand\texpect\tresult\tprints\tpalette\n'
  printf '%s\n' "${rows[@]}"
} > "$here/cases.tsv"
cut -f 1,5,6,7 "$here/cases.tsv" | column -t -s $'\t'
echo "fixtures: $(find "$here" -type f ! -name '*.sh' ! -name '*.py' -printf '%s\n' |
  awk '{ s += $1 } END { print s }') bytes"
du -sh "$here"
