#!/usr/bin/env bash
# Times tileview against tilerip -png on the same DT1 file: both read the
# whole file with the same loader and write PNG files with the same writer,
# the sheets as indexed images, the view's pages indexed where they hold at
# most 256 colours and RGBA where they may hold more. They run alternately, after
# a warm-up that checks that both succeed.
#
#   bench/view.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>] [-f]
#
# The workload is bench/make_workload's large one (2500 blocks, 31 MB); with
# -f tileview also runs with -flags. Prints the median wall time and peak
# RSS of each, the median of the per-run ratios tileview / tilerip -png, and
# the pages' size, and how many are indexed, against the sheets'.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
rounds=9
work=
flags=false

while getopts "b:r:w:f" opt; do
  case $opt in
    b) build=$(realpath -m "$OPTARG") ;;
    r) rounds=$OPTARG ;;
    w) work=$(realpath -m "$OPTARG") ;;
    f) flags=true ;;
    *) echo "usage: $0 [-b build-dir] [-r rounds] [-w work-dir] [-f]" >&2; exit 2 ;;
  esac
done
[ "$rounds" -ge 3 ] 2>/dev/null || { echo "at least 3 rounds" >&2; exit 2; }
work=${work:-$build/bench-view}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tilerip tileview make_workload stopwatch >/dev/null

tilerip=$build/tilerip/tilerip
tileview=$build/tileview/tileview
stopwatch=$build/bench/stopwatch
view_args=()
$flags && view_args=(-flags)

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$2" '{ print $c }' "$1"; }

rm -rf "$work"
mkdir -p "$work/rip" "$work/view"
"$build/bench/make_workload" "$work" 1 >/dev/null
ln -f "$work/work.dt1" "$work/palette.dat" "$work/rip/"
ln -f "$work/work.dt1" "$work/palette.dat" "$work/view/"
(cd "$work/rip" && "$tilerip" work.dt1 -pal palette.dat -png >/dev/null) ||
  { echo "tilerip -png failed" >&2; exit 1; }
(cd "$work/view" && "$tileview" work.dt1 -pal palette.dat "${view_args[@]}" >/dev/null) ||
  { echo "tileview failed" >&2; exit 1; }

for round in $(seq "$rounds"); do
  sleep 1
  (cd "$work/rip" && "$stopwatch" ../rip.rec "$tilerip" work.dt1 -pal palette.dat -png)
  (cd "$work/view" && "$stopwatch" ../view.rec "$tileview" work.dt1 -pal palette.dat "${view_args[@]}")
done
cd "$work"
if awk '$3 != 0 { bad = 1 } END { exit !bad }' rip.rec view.rec; then
  echo "a run failed" >&2
  exit 1
fi

rip_time=$(column rip.rec 1 | median)
view_time=$(column view.rec 1 | median)
ratio=$(paste -d ' ' view.rec rip.rec | awk '{ print $1 / $4 }' | median)
pages=$(ls view/work-view*.png | wc -l)
# IHDR's colour type, byte 25 of the file: 3 is indexed.
indexed=0
for page in view/work-view*.png; do
  if [ "$(od -An -tu1 -j25 -N1 "$page" | tr -d ' ')" = 3 ]; then indexed=$((indexed + 1)); fi
done
printf '%s rounds, %s blocks, tileview %s\n' "$rounds" "$(($(wc -l <rip/work.txt) - 1))" "${view_args[*]:-}"
printf '%-13s %8s %8s\n' program "time s" "RSS MiB"
printf '%-13s %8.3f %8.1f\n' "tilerip -png" "$rip_time" "$(column rip.rec 2 | median | awk '{ print $1 / 1024 }')"
printf '%-13s %8.3f %8.1f\n' tileview "$view_time" "$(column view.rec 2 | median | awk '{ print $1 / 1024 }')"
printf 'ratio tileview / tilerip -png (median of per-run ratios): %.2f\n' "$ratio"
printf '%d pages (%d indexed), %d bytes; sheets %d bytes\n' "$pages" "$indexed" \
  "$(cat view/work-view*.png | wc -c)" \
  "$(cat rip/work-*.png | wc -c)"
