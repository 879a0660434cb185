#!/usr/bin/env bash
# Times tileview -lay against plain tileview on the same DT1 file, side by
# side: both read the file and write the view; -lay also writes the laid
# picture. They run alternately, after a warm-up that checks that both
# succeed.
#
#   bench/laid.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>] [-v <variants>] [-n <size>]
#
# The workload is bench/make_workload's large one (2500 blocks, 31 MB) with
# its static floors in groups of `variants` (16 by default) and its animated
# ones in groups of 4 frames; -n is -lay's size (8 by default). Prints the
# median wall time and peak RSS of each, the median of the per-run ratios
# tileview -lay / tileview, and the pictures' pixels and bytes.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
rounds=9
work=
variants=16
size=8

while getopts "b:r:w:v:n:" opt; do
  case $opt in
    b) build=$(realpath -m "$OPTARG") ;;
    r) rounds=$OPTARG ;;
    w) work=$(realpath -m "$OPTARG") ;;
    v) variants=$OPTARG ;;
    n) size=$OPTARG ;;
    *) echo "usage: $0 [-b build-dir] [-r rounds] [-w work-dir] [-v variants] [-n size]" >&2; exit 2 ;;
  esac
done
[ "$rounds" -ge 3 ] 2>/dev/null || { echo "at least 3 rounds" >&2; exit 2; }
work=${work:-$build/bench-laid}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tileview make_workload stopwatch >/dev/null

tileview=$build/tileview/tileview
stopwatch=$build/bench/stopwatch

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$2" '{ print $c }' "$1"; }
# The pixels of PNG files, from their IHDR.
pixels() {
  local total=0 f w h
  for f in "$@"; do
    w=$(od -An -tu4 --endian=big -j16 -N4 "$f" | tr -d ' ')
    h=$(od -An -tu4 --endian=big -j20 -N4 "$f" | tr -d ' ')
    total=$((total + w * h))
  done
  echo "$total"
}

rm -rf "$work"
mkdir -p "$work/view" "$work/laid"
"$build/bench/make_workload" "$work" 1 "$variants" >/dev/null
ln -f "$work/work.dt1" "$work/palette.dat" "$work/view/"
ln -f "$work/work.dt1" "$work/palette.dat" "$work/laid/"
(cd "$work/view" && "$tileview" work.dt1 -pal palette.dat >/dev/null) ||
  { echo "tileview failed" >&2; exit 1; }
(cd "$work/laid" && "$tileview" work.dt1 -pal palette.dat -lay "$size" >/dev/null) ||
  { echo "tileview -lay failed" >&2; exit 1; }

for round in $(seq "$rounds"); do
  sleep 1
  (cd "$work/view" && "$stopwatch" ../view.rec "$tileview" work.dt1 -pal palette.dat)
  (cd "$work/laid" && "$stopwatch" ../laid.rec "$tileview" work.dt1 -pal palette.dat -lay "$size")
done
cd "$work"
if awk '$3 != 0 { bad = 1 } END { exit !bad }' view.rec laid.rec; then
  echo "a run failed" >&2
  exit 1
fi

view_time=$(column view.rec 1 | median)
laid_time=$(column laid.rec 1 | median)
ratio=$(paste -d ' ' laid.rec view.rec | awk '{ print $1 / $4 }' | median)
printf '%s rounds, 2500 blocks, floors in groups of %s, -lay %s\n' "$rounds" "$variants" "$size"
printf '%-14s %8s %8s\n' program "time s" "RSS MiB"
printf '%-14s %8.3f %8.1f\n' tileview "$view_time" "$(column view.rec 2 | median | awk '{ print $1 / 1024 }')"
printf '%-14s %8.3f %8.1f\n' "tileview -lay" "$laid_time" "$(column laid.rec 2 | median | awk '{ print $1 / 1024 }')"
printf 'ratio tileview -lay / tileview (median of per-run ratios): %.2f\n' "$ratio"
printf 'view: %d pages, %d pixels, %d bytes\n' "$(ls view/work-view*.png | wc -l)" \
  "$(pixels view/work-view*.png)" "$(cat view/work-view*.png | wc -c)"
printf 'laid: %d pages, %d pixels, %d bytes\n' "$(ls laid/work-laid*.png | wc -l)" \
  "$(pixels laid/work-laid*.png)" "$(cat laid/work-laid*.png | wc -c)"
