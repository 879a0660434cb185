#!/usr/bin/env bash
# Remakes the sheets that real paint programs save, which the tilepak tests
# read. Two sets, each a small tile set with one folder per program and save
# mode, one sheet edited the way a modder would, the DT1 files the edits are
# meant to give (expect-*.dt1), and cases.tsv, which says for each folder
# what the program did to the palette and whether tilepak -pal must pack it,
# and the line it then prints, or refuse it, and with what message:
#   sample  here: three blocks (a static floor, an upper and a lower wall)
#           cut out of the bundled sample, whose palette has twins on
#           purpose; the old-* folders start from the sheets as earlier
#           versions of tilerip wrote them
#   game    game/: a floor and a wall of our own drawing in a palette shaped
#           like the game's (no twins, black only at entry 0, entry 202 the
#           grey of old PCX backgrounds): black painted, backgrounds filled,
#           palettes rebuilt, sheets converted between PCX and PNG
#
# Needs GIMP, ImageMagick, GraphicsMagick, zopflipng, pngquant, optipng,
# vips, Krita with xvfb-run, and Pillow (python3-pil); the tests need none
# of them.
#   tilepak/tests/paint/make_fixtures.sh <tilerip> <tilepak> [sample] [game]
# or with TILERIP and TILEPAK set; both sets when none is named.
set -euo pipefail
tilerip=$(realpath "${1:-${TILERIP:?give the tilerip binary}}")
tilepak=$(realpath "${2:-${TILEPAK:?give the tilepak binary}}")
sets=("${@:3}")
[ "${#sets[@]}" -gt 0 ] || sets=(sample game)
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

# The set being made: its folder, its palette's name there, and a work
# folder of its own.
out= pal= set_work=

# rip_base: rips $set_work/cut/tiles.dt1 with the set's palette into pcx/
# and png/, and the same sheets as earlier versions of tilerip wrote them,
# where only colour 0 differs, into old-pcx/ and old-png/.
rip_base() {
  local f
  for f in pcx png; do
    mkdir -p "$set_work/$f"
    cp "$set_work/cut/tiles.dt1" "$out/$pal" "$set_work/$f/"
  done
  (cd "$set_work/pcx" && "$tilerip" tiles.dt1 -pal "$pal" >/dev/null)
  (cd "$set_work/png" && "$tilerip" tiles.dt1 -pal "$pal" -png >/dev/null)
  for f in pcx png; do
    rm "$set_work/$f/tiles.dt1" "$set_work/$f/$pal"
    mkdir -p "$set_work/old-$f"
    cp "$set_work/$f"/* "$set_work/old-$f/"
    for s in "$set_work/old-$f"/tiles-*.$f; do $tool old-background "$s" "$out/$pal"; done
  done
}

# Each edit is a 6 x 6 square of one game colour inside the drawn part of a
# block, given by sheet, corner and index.
declare -A edit_sheet edit_x edit_y edit_index

# expect <edit>...: what each edit is meant to give, the square painted by
# index into the PNG sheets and packed, as expect-<edit>.dt1 (none:
# expect-untouched.dt1).
expect() {
  local e s
  for e in "$@"; do
    mkdir -p "$set_work/expect-$e"
    cp "$set_work/png"/* "$set_work/expect-$e/"
    if [ "$e" != none ]; then
      s=${edit_sheet[$e]}
      $tool paint "$set_work/png/tiles-$s.png" "$set_work/expect-$e/tiles-$s.png" \
        "${edit_x[$e]}" "${edit_y[$e]}" "${edit_index[$e]}"
    fi
    (cd "$set_work/expect-$e" && "$tilepak" tiles.txt >/dev/null)
    cp "$set_work/expect-$e/NEW_tiles.dt1" "$out/expect-${e/none/untouched}.dt1"
  done
}

# new_case <name> <pcx|png> <edit> [old]: a folder holding the base set of
# that format, as tilerip writes it or as earlier versions did; the edit's
# sheet is $sheet, $x $y the square's corner, $x2 $y2 its far corner, $in
# the sheet a program reads.
new_case() {
  name=$1 base=$2 edit=$3 from=$set_work/${4:+old-}$2
  dir=$out/$name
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
  local expect_file=$1 program=$2 command=$3 out_sheet
  out_sheet=$(cd "$dir" && ls tiles-$sheet.* | head -n 1)
  [ "$(cd "$dir" && ls tiles-$sheet.* | wc -l)" = 1 ]
  local note verdict text intended prints= result
  note=$($tool describe "$dir/$out_sheet" "$from/tiles-$sheet.$base")
  intended=$set_work/expect-$edit/tiles-$sheet.png
  IFS=$'\t' read -r verdict text < <($tool verdict "$dir/$out_sheet" "$intended" "$out/$pal" \
    "$set_work/pcx/tiles-fs.pcx" "$set_work/png/tiles-fs.png"; echo)
  case $verdict in
    pack) result=$expect_file prints=$text ;;
    refuse)
      if [[ $text == is* ]]; then result="sheet $out_sheet $text"
      else result="sheet $out_sheet: $text"; fi ;;
    *) echo "$name: $text" >&2; exit 1 ;;
  esac
  local row
  printf -v row '%s\t' "$name" "$out_sheet" "$program" "$command" "$verdict" "$result" "$prints"
  rows+=("$row$note")
}

write_cases() {
  {
    printf 'case\tsheet\tprogram\tcommand\texpect\tresult\tprints\tpalette\n'
    printf '%s\n' "${rows[@]}"
  } > "$out/cases.tsv"
  cut -f 1,5,6,7 "$out/cases.tsv" | column -t -s $'\t'
  rows=()
}

# GIMP in batch mode, with a profile of its own that writes no metadata.
export GIMP2_DIRECTORY=$work/gimp-profile
mkdir -p "$GIMP2_DIRECTORY"
printf '%s\n' '(export-color-profile no)' '(export-metadata-exif no)' '(export-metadata-xmp no)' \
  '(export-metadata-iptc no)' > "$GIMP2_DIRECTORY/gimprc"
gimp_paint() {  # <r g b> <save call, with img, d and f bound> [file to save as]
  local script="(let* ((f \"$in\") (img (car (gimp-file-load RUN-NONINTERACTIVE f f)))
      (d (car (gimp-image-get-active-drawable img))))
    (gimp-context-set-foreground (list $1))
    (gimp-image-select-rectangle img CHANNEL-OP-REPLACE $x $y 6 6)
    (gimp-edit-fill d FILL-FOREGROUND)
    (gimp-selection-none img)
    ${3:+(set! f \"$3\")}
    $2)"
  (cd "$dir" && gimp-console -i -b "$script" -b '(gimp-quit 0)' >/dev/null 2>&1)
  [ -z "${3:-}" ] || rm "$dir/$in"
  echo "gimp-console -i -b '$(echo $script)' -b '(gimp-quit 0)'"
}
gimp_png='(file-png-save2 RUN-NONINTERACTIVE img d f f 0 9 0 0 0 0 0 0 0)'
gimp_pcx='(file-pcx-save RUN-NONINTERACTIVE img d f f)'
# PCX holds no alpha: GIMP first flattens the layer onto its background
# colour, white.
gimp_flat_pcx='(gimp-layer-flatten d) (file-pcx-save RUN-NONINTERACTIVE img d f f)'

# ImageMagick, drawing the square by colour; PNG date chunks left out so
# that a rerun gives the same bytes.
im_draw() {  # <out> <more options...>
  local to=$1; shift
  local cmd=(-fill "rgb(${fill:-$(colour_of "${edit_index[$edit]}")})"
             -draw "rectangle $x,$y $x2,$y2" "$@" "$to")
  (cd "$dir" && $im "$in" "${cmd[@]}")
  local o
  o=${to#*:}
  [ "$o" = "$in" ] || rm "$dir/$in"
  echo "convert $in ${cmd[*]}" | sed "s/-draw rectangle \([^ ]*\) \([^ ]*\)/-draw 'rectangle \1 \2'/"
}
nodate=(-define png:exclude-chunks=date,time)

# GraphicsMagick, the same way.
gm_draw() {  # <out> <more options...>
  local to=$1; shift
  local cmd=(-fill "rgb(${fill:-$(colour_of "${edit_index[$edit]}")})"
             -draw "rectangle $x,$y $x2,$y2" "$@" "$to")
  (cd "$dir" && gm convert "$in" "${cmd[@]}")
  [ "$to" = "$in" ] || rm "$dir/$in"
  echo "gm convert $in ${cmd[*]}" | sed "s/-draw rectangle \([^ ]*\) \([^ ]*\)/-draw 'rectangle \1 \2'/"
}

# The optimisers and Krita only save: the square is painted by index first,
# into the sheet or into a copy in the other format.
by_index() {  # [file to save as]
  $tool paint "$dir/$in" "$dir/${1:-$in}" "$x" "$y" "${edit_index[$edit]}"
  [ -z "${1:-}" ] || rm "$dir/$in"
}
pre="square painted by index with Pillow, then"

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
krita="xvfb-run -a krita --export --export-filename tiles-fs.png in.png"

sample_set() {
  out=$here pal=palette.dat set_work=$work/sample
  # The base set: rip the sample, keep one block of each kind, pack that.
  mkdir -p "$set_work/full" "$set_work/cut"
  cp "$sample/sample.dt1" "$sample/palette.dat" "$set_work/full/"
  (cd "$set_work/full" && "$tilerip" sample.dt1 -pal palette.dat -png >/dev/null)
  $tool cut "$set_work/full/sample.txt" "$set_work/full" sample "$set_work/cut"
  (cd "$set_work/cut" && "$tilepak" tiles.txt >/dev/null && mv NEW_tiles.dt1 tiles.dt1)
  find "$out" -mindepth 1 -maxdepth 1 -type d ! -name game -exec rm -rf {} +
  rm -f "$out"/expect-*.dt1 "$out/cases.tsv"
  cp "$sample/palette.dat" "$out/$pal"
  rip_base

  # Entry 37 of the palette, which no other entry holds even at 6 bits;
  # entry 15, grey 24 at 6 bits as earlier versions' PCX background; entry
  # 32, the first of the entries that are black, which a program that picks
  # the first entry of a colour paints black as.
  edit_sheet=([fs37]=fs [wd37]=wd [fs15]=fs [fs32]=fs)
  edit_x=([fs37]=77 [wd37]=20 [fs15]=77 [fs32]=77)
  edit_y=([fs37]=37 [wd37]=10 [fs15]=37 [fs32]=37)
  edit_index=([fs37]=37 [wd37]=37 [fs15]=15 [fs32]=32)
  expect fs37 wd37 fs15 fs32 none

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
  # Entry 15 shows grey 24 at 6 bits, the background of earlier versions;
  # the background now has a grey of its own. On an earlier version's sheet
  # GIMP paints that grey as entry 0, and the file is one with a transparent
  # square: no case can tell it from that.
  new_case gimp-pcx-grey pcx fs15
  add_case expect-fs15.dt1 GIMP "$(gimp_paint "$(colour_of 15 | tr , ' ')" "$gimp_pcx")"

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

  new_case gm-png png fs37
  add_case expect-fs37.dt1 GraphicsMagick "$(gm_draw tiles-fs.png "${nodate[@]}")"
  new_case gm-pcx pcx fs37
  add_case expect-fs37.dt1 GraphicsMagick "$(gm_draw tiles-fs.pcx)"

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

  new_case krita-indexed png fs37
  by_index
  krita_export true false
  add_case expect-fs37.dt1 Krita "$pre $krita, PNG options indexed on, alpha off"
  new_case krita-default png fs37
  by_index
  krita_export default default
  add_case expect-fs37.dt1 Krita \
    "$pre $krita, default PNG options (the date in its colour profile zeroed)"
  write_cases
}

game_set() {
  out=$here/game pal=game.dat set_work=$work/game
  rm -rf "$out"
  mkdir -p "$out" "$set_work/cut"
  $tool game-palette "$out/$pal"
  $tool draw-game-set "$set_work/cut" "$out/$pal"
  (cd "$set_work/cut" && "$tilepak" tiles.txt >/dev/null && mv NEW_tiles.dt1 tiles.dt1)
  rip_base

  # Entry 37, a colour of its own; entry 202, grey 24 at 6 bits as earlier
  # versions' PCX background; entry 1, the darkest, the nearest to black of
  # an indexed sheet's colours; and pure black, which only entry 0 has: a
  # hole in the game, never packed.
  edit_sheet=([fs37]=fs [fs202]=fs [fs1]=fs [black]=fs)
  edit_x=([fs37]=77 [fs202]=77 [fs1]=77 [black]=77)
  edit_y=([fs37]=37 [fs202]=37 [fs1]=37 [black]=37)
  edit_index=([fs37]=37 [fs202]=202 [fs1]=1 [black]=1)
  expect fs37 fs202 fs1 none

  new_case tilerip-pcx pcx none
  add_case expect-untouched.dt1 tilerip "tilerip tiles.dt1 -pal game.dat"
  new_case tilerip-png png none
  add_case expect-untouched.dt1 tilerip "tilerip tiles.dt1 -pal game.dat -png"
  new_case old-tilerip-pcx pcx none old
  add_case expect-untouched.dt1 tilerip "earlier tilerip tiles.dt1 -pal game.dat: colour 0 grey (97, 97, 97)"
  new_case old-tilerip-png png none old
  add_case expect-untouched.dt1 tilerip \
    "earlier tilerip tiles.dt1 -pal game.dat -png: colour 0 the palette's entry 0, black, transparent"

  # Black painted: by programs that save RGB or RGBA, or rebuild an indexed
  # palette, it is colour (0, 0, 0), the game's colour 0 alone, and refused.
  # GIMP keeps the sheet indexed and paints the nearest entry.
  fill=0,0,0
  new_case im-png-rgb-black png black
  add_case - ImageMagick "$(im_draw PNG24:tiles-fs.png "${nodate[@]}")"
  new_case im-png-rgba-black png black
  add_case - ImageMagick "$(im_draw PNG32:tiles-fs.png "${nodate[@]}")"
  new_case im-png8-black png black
  add_case - ImageMagick "$(im_draw PNG8:tiles-fs.png "${nodate[@]}")"
  new_case gm-png-black png black
  add_case - GraphicsMagick "$(gm_draw tiles-fs.png "${nodate[@]}")"
  new_case im-pcx-palette-black pcx black
  add_case - ImageMagick "$(im_draw tiles-fs.pcx -type Palette)"
  fill=
  new_case krita-default-black png black
  $tool paint-rgb "$dir/$in" "$dir/$in" "$x" "$y" 0,0,0
  krita_export default default
  add_case - Krita "square painted black with Pillow on the sheet as RGBA, then $krita, default PNG options"
  new_case gimp-png-black png fs1
  add_case expect-fs1.dt1 GIMP "$(gimp_paint '0 0 0' "$gimp_png")"

  # Krita's indexed export fills the transparent background with white, a
  # colour of the game; its default export keeps the transparency.
  new_case krita-indexed png fs37
  by_index
  krita_export true false
  add_case - Krita "$pre $krita, PNG options indexed on, alpha off"
  new_case krita-default png fs37
  by_index
  krita_export default default
  add_case expect-fs37.dt1 Krita "$pre $krita, default PNG options (the date in its colour profile zeroed)"

  # Palettes rebuilt in PCX sheets that show today's background: entry
  # 202's grey is that entry. From an earlier version's sheet, whose
  # background is the same grey, it cannot be told.
  new_case im-pcx-palette pcx fs202
  add_case expect-fs202.dt1 ImageMagick "$(im_draw tiles-fs.pcx -type Palette)"
  new_case im-pcx-remap pcx fs202
  add_case expect-fs202.dt1 ImageMagick "$(im_draw tiles-fs.pcx -remap tiles-fs.pcx)"
  new_case gm-pcx-palette pcx fs202
  add_case expect-fs202.dt1 GraphicsMagick "$(gm_draw tiles-fs.pcx -type Palette)"
  new_case old-im-pcx-palette pcx fs202 old
  add_case - ImageMagick "$(im_draw tiles-fs.pcx -type Palette)"

  # Converted between PCX and PNG, as modders do to use another editor: a
  # PNG of a PCX's colours is read at 6 bits, and each format's background
  # is known in the other.
  new_case gimp-pcx-to-png pcx fs37
  add_case expect-fs37.dt1 GIMP "$(gimp_paint "$(colour_of 37 | tr , ' ')" "$gimp_png" tiles-fs.png)"
  new_case im-pcx-to-png pcx fs37
  add_case expect-fs37.dt1 ImageMagick "$(im_draw tiles-fs.png "${nodate[@]}")"
  new_case gm-pcx-to-png pcx fs37
  add_case expect-fs37.dt1 GraphicsMagick "$(gm_draw tiles-fs.png "${nodate[@]}")"
  new_case pil-pcx-to-png pcx fs37
  by_index tiles-fs.png
  add_case expect-fs37.dt1 Pillow "square painted by index with Pillow, saved as tiles-fs.png"
  new_case gimp-png-to-pcx png fs37
  add_case - GIMP "$(gimp_paint "$(colour_of 37 | tr , ' ')" "$gimp_flat_pcx" tiles-fs.pcx)"
  new_case im-png-to-pcx png fs37
  add_case expect-fs37.dt1 ImageMagick "$(im_draw tiles-fs.pcx -alpha off -type Palette)"
  # Without -alpha off, ImageMagick writes the transparent pixels black.
  new_case im-png-to-pcx-alpha png fs37
  add_case - ImageMagick "$(im_draw tiles-fs.pcx -type Palette)"
  new_case gm-png-to-pcx png fs37
  add_case expect-fs37.dt1 GraphicsMagick "$(gm_draw tiles-fs.pcx -type Palette)"
  new_case pil-png-to-pcx png fs37
  by_index tiles-fs.pcx
  add_case expect-fs37.dt1 Pillow "square painted by index with Pillow, saved as tiles-fs.pcx"
  write_cases
}

for s in "${sets[@]}"; do
  "${s}_set"
done
echo "fixtures: $(find "$here" -type f ! -name '*.sh' ! -name '*.py' -printf '%s\n' |
  awk '{ s += $1 } END { print s }') bytes"
du -sh "$here"
