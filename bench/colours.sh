#!/usr/bin/env bash
# Times tilepak reading sheets by colour on the large workload: PNG sheets
# as tilerip -png writes them, packed without a palette and with -pal, then
# the same sheets with their palettes reordered and flattened to RGBA (see
# repaint_sheets.cpp), which -pal must pack to the same DT1 file. Runs
# alternate, after a warm-up that checks every output.
#
#   bench/colours.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>]
#
# Prints each run's median wall time and its median ratio to the run
# without a palette.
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
work=${work:-$build/bench-colours}
[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target tilerip tilepak make_workload repaint_sheets stopwatch >/dev/null
tilerip=$build/tilerip/tilerip
tilepak=$build/tilepak/tilepak
stopwatch=$build/bench/stopwatch

rm -rf "${work:?}"
mkdir -p "$work/pcx" "$work/png" "$work/reordered" "$work/rgba"
cd "$work/pcx"
"$build/bench/make_workload" . 1 >/dev/null
"$tilerip" work.dt1 -pal palette.dat >/dev/null
cd "$work/png"
ln -f ../pcx/work.dt1 ../pcx/palette.dat .
"$tilerip" work.dt1 -pal palette.dat -png >/dev/null
for dir in reordered rgba; do ln -f work.txt palette.dat ../$dir/; done
for sheet in work-*.png; do
  "$build/bench/repaint_sheets" "$sheet" "../reordered/$sheet" "../rgba/$sheet"
done

# name, folder, arguments
runs=("pcx pcx" "pcx-pal pcx -pal palette.dat" "png png" "png-pal png -pal palette.dat"
      "reordered reordered -pal palette.dat" "rgba rgba -pal palette.dat")
for run in "${runs[@]}"; do
  set -- $run
  name=$1 dir=$2
  shift 2
  (cd "$work/$dir" && "$tilepak" work.txt "$@" >/dev/null &&
    cmp -s NEW_work.dt1 ../pcx/work.dt1) || { echo "$name: NEW_work.dt1 differs" >&2; exit 1; }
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
printf '%s rounds; %s blocks, %s pixels of sheets\n' "$rounds" \
  "$(($(wc -l <"$work/png/work.txt") - 1))" \
  "$(cd "$work/pcx" && for s in work-*.pcx; do od -An -tu2 -j4 -N8 "$s"; done |
     awk '{ n += ($3 - $1 + 1) * ($4 - $2 + 1) } END { print n }')"
printf '%-10s %8s %s\n' run "time s" "ratio"
for run in "${runs[@]}"; do
  set -- $run
  base=${2%-pal}
  base=${base/reordered/png}
  base=${base/rgba/png}
  awk '$3 != 0 { exit 1 }' "$work/$1.rec" || { echo "a run of $1 failed" >&2; exit 1; }
  printf '%-10s %8.3f %5.3f (to %s)\n' "$1" "$(awk '{ print $1 }' "$work/$1.rec" | median)" \
    "$(ratio "$1" "$base")" "$base"
done
