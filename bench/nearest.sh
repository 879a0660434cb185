#!/usr/bin/env bash
# Times tilepak -nearest on the large workload as a render would give it:
# its PNG sheets flattened to RGBA with every opaque pixel a little off its
# colour, so that every one needs mapping (repaint_sheets.cpp), against
# plain tilepak on the same sheets in RGBA with their exact colours. Runs
# alternate, after a warm-up that checks the outputs; -dither runs beside
# them, for its own figure.
#
#   bench/nearest.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>]
#
# Prints each run's median wall time and peak memory, and its median ratio
# to the run on exact colours.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
rounds=9
work=
while getopts "b:r:w:" opt; do
  case $opt in
    b) build=$(realpath -m "$OPTARG") ;;
    r) rounds=$OPTARG ;;
    w) work=$(realpath -m "$OPTARG") ;;
    *) echo "usage: $0 [-b build-dir] [-r rounds] [-w work-dir]" >&2; exit 2 ;;
  esac
done
work=${work:-$build/bench-nearest}
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target tilerip tilepak make_workload repaint_sheets stopwatch >/dev/null
tilerip=$build/tilerip/tilerip
tilepak=$build/tilepak/tilepak
stopwatch=$build/bench/stopwatch

rm -rf "${work:?}"
mkdir -p "$work/png" "$work/exact" "$work/render" "$work/reordered"
cd "$work/png"
"$build/bench/make_workload" . 1 >/dev/null
"$tilerip" work.dt1 -pal palette.dat -png >/dev/null
for dir in exact render; do ln -f work.txt palette.dat ../$dir/; done
for sheet in work-*.png; do
  "$build/bench/repaint_sheets" "$sheet" "../reordered/$sheet" "../exact/$sheet" "../render/$sheet"
done

# name, folder, arguments
runs=("exact exact -pal palette.dat" "nearest render -pal palette.dat -nearest"
      "dither render -pal palette.dat -dither")

# The exact colours pack to the workload; every opaque pixel of the render
# moves.
(cd "$work/exact" && "$tilepak" work.txt -pal palette.dat >/dev/null &&
  cmp -s NEW_work.dt1 ../png/work.dt1) || { echo "exact: NEW_work.dt1 differs" >&2; exit 1; }
for run in nearest dither; do
  (cd "$work/render" && "$tilepak" work.txt -pal palette.dat "-$run" >"$work/$run.out") ||
    { echo "$run failed" >&2; exit 1; }
  awk '/pixels packed by colour/ { opaque += $(NF - 4) }
       / of .* colours? (moved|dithered) / { for (i = 1; i < NF; ++i) if ($(i + 1) == "pixels") moved += $i }
       END { if (opaque == 0 || opaque != moved) { print "moved " moved " of " opaque " pixels"; exit 1 } }' \
    "$work/$run.out" || { echo "$run: not every pixel moved" >&2; exit 1; }
done

for round in $(seq "$rounds"); do
  sleep 1
  for run in "${runs[@]}"; do
    set -- $run
    name=$1 dir=$2
    shift 2
    (cd "$work/$dir" && "$stopwatch" "$work/$name.rec" "$tilepak" work.txt "$@")
  done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { paste -d ' ' "$work/$1.rec" "$work/$2.rec" | awk '{ print $1 / $4 }' | median; }
moved() { awk -v word="$1" '/ moved / { for (i = 1; i < NF; ++i) if ($(i + 1) ~ word) print $i }' "$work/nearest.out"; }
printf '%s rounds; %s blocks; %s pixels moved, every opaque one; %s to %s colours a sheet\n' \
  "$rounds" "$(($(wc -l <"$work/png/work.txt") - 1))" "$(moved '^pixels$' | awk '{ n += $1 } END { print n }')" \
  "$(moved '^colours?$' | sort -n | head -n 1)" "$(moved '^colours?$' | sort -n | tail -n 1)"
printf '%-8s %8s %10s %s\n' run "time s" "peak MiB" "ratio to exact"
for run in "${runs[@]}"; do
  set -- $run
  awk '$3 != 0 { exit 1 }' "$work/$1.rec" || { echo "a run of $1 failed" >&2; exit 1; }
  printf '%-8s %8.3f %10.1f %5.2f\n' "$1" "$(awk '{ print $1 }' "$work/$1.rec" | median)" \
    "$(awk '{ print $2 / 1024 }' "$work/$1.rec" | median)" "$(ratio "$1" exact)"
done
