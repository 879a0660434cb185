#!/usr/bin/env bash
# Times tilerip and tilepak against their floors: programs that do only what
# the graphics library and the file system make any implementation pay (see
# rip_floor.cpp and pak_floor.cpp). Program and floor run alternately, after a
# warm-up round that also checks that the outputs are the expected bytes.
# Each runs twice over: on PCX sheets, and on PNG sheets (tilerip -png, and
# tilepak reading what it wrote, in png/ beside the PCX run's files) against
# floors that write those sheets with tilerip's own PNG writer and read them
# through libspng.
#
#   bench/run.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>] [-c]
#
# Builds what it needs in <build-dir> (default build/), draws the workload at
# full size, at 1/10 (a set of 3 MB), at 1/20 and with one block of each kind
# in <work-dir> (default <build-dir>/bench-run) and prints, per program and
# size: median wall time and peak RSS of program and floor, the median of the
# per-run ratios program / floor, the RSS ratio, and the time per block; then,
# per size, tilerip -png against tilerip (the median of the per-run ratios)
# and the total size of the PNG sheets against the PCX sheets. The same for a
# folder of 22 sets of 4 to 312 blocks (1/2000 to 1/8 of the workload), each
# ripped in turn by one run of a shell loop, as a modder rips a game folder.
#
# With -c it only checks the outputs at the two small sizes, times nothing and
# builds nothing: the test suite runs it so.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
rounds=9
work=
check_only=false

while getopts "b:r:w:c" opt; do
  case $opt in
    b) build=$(realpath -m "$OPTARG") ;;
    r) rounds=$OPTARG ;;
    w) work=$(realpath -m "$OPTARG") ;;
    c) check_only=true ;;
    *) echo "usage: $0 [-b build-dir] [-r rounds] [-w work-dir] [-c]" >&2; exit 2 ;;
  esac
done
[ "$rounds" -ge 7 ] 2>/dev/null || { echo "at least 7 rounds" >&2; exit 2; }
work=${work:-$build/bench-run}

if ! $check_only; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" \
    --target tilerip tilepak make_workload rip_floor pak_floor stopwatch >/dev/null
fi

tilerip=$build/tilerip/tilerip
tilepak=$build/tilepak/tilepak
rip_floor=$build/bench/rip_floor
pak_floor=$build/bench/pak_floor
stopwatch=$build/bench/stopwatch

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$2" '{ print $c }' "$1"; }
ratios() { paste -d ' ' "$1" "$2" | awk -v c="$3" -v n="$(($3 + 3))" '{ print $c / $n }'; }

check_statuses() {
  if awk '$3 != 0 { bad = 1 } END { exit !bad }' "$1"; then
    echo "a run in $1 failed" >&2
    exit 1
  fi
}

# The outputs the programs must give, and the floors' outputs beside them.
warm_up() {
  "$tilerip" work.dt1 -pal palette.dat >/dev/null
  "$rip_floor" prepare work
  "$rip_floor" work.dt1 palette.dat work
  same_sheets pcx
  "$tilepak" work.txt >/dev/null
  cmp -s work.dt1 NEW_work.dt1 || { echo "tilepak: NEW_work.dt1 differs from work.dt1" >&2; exit 1; }
  "$pak_floor" work work.dt1
  # The PNG floor fills its sheets from the dumps of the PCX sheets, so equal
  # bytes also show that both formats hold the same pixels.
  mkdir -p png
  ln -f work.dt1 palette.dat work-*.raw png/
  cd png
  "$tilerip" work.dt1 -pal palette.dat -png >/dev/null
  "$rip_floor" work.dt1 palette.dat work -png
  same_sheets png
  "$tilepak" work.txt >/dev/null
  cmp -s work.dt1 NEW_work.dt1 || { echo "tilepak: png/NEW_work.dt1 differs from work.dt1" >&2; exit 1; }
  "$pak_floor" work work.dt1 -png
  cd ..
}

same_sheets() {
  for sheet in work-*."$1"; do
    cmp -s "$sheet" "floor-$sheet" || { echo "rip floor: floor-$sheet differs from $sheet" >&2; exit 1; }
  done
}

# The start size (one block of each kind) measures what a run costs before
# any real work; "net" is the time per block beyond it. Every round runs all
# sizes, so that a drift in the machine's speed touches them alike; the small
# sizes run three times a round, as they are cheap and their times spread
# most, and after a pause, as the memory a large run frees slows whatever
# runs in the next second or two.
sizes=(start:2000 small:20 mid:10 large:1)
$check_only && sizes=(start:2000 small:20)
declare -A blocks times repeats=([start]=3 [small]=3 [mid]=3 [large]=1)
for scale in "${sizes[@]}"; do
  name=${scale%%:*}
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  "$build/bench/make_workload" "$work/$name" "${scale##*:}" >/dev/null
  (cd "$work/$name" && warm_up)
  blocks[$name]=$(($(wc -l <"$work/$name/work.txt") - 1))
done
if $check_only; then
  echo "tilerip and tilepak give the expected bytes on PCX and PNG sheets, and so do their floors"
  exit 0
fi

# The folder of sets: each ripped to PCX sheets in folder/pcx, to PNG in
# folder/png.
folder_divisors=(2000 1000 667 500 400 333 250 200 160 125 100 80 64 50 40 32 25 20 16 12 10 8)
rm -rf "$work/folder"
mkdir -p "$work/folder/pcx" "$work/folder/png"
for d in "${folder_divisors[@]}"; do
  "$build/bench/make_workload" "$work/folder" "$d" >/dev/null
  mv "$work/folder/work.dt1" "$work/folder/pcx/set$d.dt1"
  ln -f "$work/folder/pcx/set$d.dt1" "$work/folder/png/"
done
mv "$work/folder/palette.dat" "$work/folder/pcx/"
ln -f "$work/folder/pcx/palette.dat" "$work/folder/png/"
rip_folder() { for f in set*.dt1; do "$1" "$f" -pal palette.dat "${@:2}" || return 1; done; }
export -f rip_folder
(cd "$work/folder/pcx" && rip_folder "$tilerip" >/dev/null && cd ../png && rip_folder "$tilerip" -png >/dev/null) ||
  { echo "tilerip failed on the folder of sets" >&2; exit 1; }

for round in $(seq "$rounds"); do
  sleep 2
  (cd "$work/folder/pcx" && "$stopwatch" ../tilerip.rec bash -c 'rip_folder "$0"' "$tilerip")
  (cd "$work/folder/png" && "$stopwatch" ../tilerip-png.rec bash -c 'rip_folder "$0" -png' "$tilerip")
  for scale in "${sizes[@]}"; do
    name=${scale%%:*}
    cd "$work/$name"
    for repeat in $(seq "${repeats[$name]}"); do
      "$stopwatch" tilerip.rec "$tilerip" work.dt1 -pal palette.dat
      "$stopwatch" tilerip-floor.rec "$rip_floor" work.dt1 palette.dat work
      "$stopwatch" tilepak.rec "$tilepak" work.txt
      "$stopwatch" tilepak-floor.rec "$pak_floor" work work.dt1
      cd png
      "$stopwatch" tilerip.rec "$tilerip" work.dt1 -pal palette.dat -png
      "$stopwatch" tilerip-floor.rec "$rip_floor" work.dt1 palette.dat work -png
      "$stopwatch" tilepak.rec "$tilepak" work.txt
      "$stopwatch" tilepak-floor.rec "$pak_floor" work work.dt1 -png
      cd ..
    done
  done
done

printf '%s rounds after a warm-up (three runs a round at all sizes but the large);\n' "$rounds"
printf 'times and RSS are medians, ratio is the median of the per-run ratios program / floor\n\n'
printf '%-6s %-8s %-6s %6s %8s %8s | %8s %9s | %5s %5s | %8s %8s\n' \
  size program sheets blocks "time s" "RSS MiB" "floor s" "floor MiB" ratio RSS "us/block" "net"
# A road is a program on one sheet format; the PNG one's records are in png/.
roads=(tilerip tilerip-png tilepak tilepak-png)
for scale in "${sizes[@]}"; do
  name=${scale%%:*}
  for road in "${roads[@]}"; do
    program=${road%-png}
    format=pcx
    cd "$work/$name"
    if [ "$road" != "$program" ]; then format=png; cd png; fi
    check_statuses $program.rec
    check_statuses $program-floor.rec
    time=$(column $program.rec 1 | median)
    times[$name.$road]=$time
    times[$name.$road-floor]=$(column $program-floor.rec 1 | median)
    rss=$(column $program.rec 2 | median)
    floor_time=$(column $program-floor.rec 1 | median)
    floor_rss=$(column $program-floor.rec 2 | median)
    ratio=$(ratios $program.rec $program-floor.rec 1 | median)
    rss_ratio=$(ratios $program.rec $program-floor.rec 2 | median)
    per_block=$(awk -v t="$time" -v n="${blocks[$name]}" 'BEGIN { print t / n * 1e6 }')
    net=$(awk -v t="$time" -v n="${blocks[$name]}" -v t0="${times[start.$road]}" \
      -v n0="${blocks[start]}" 'BEGIN { if (n > n0) printf "%.1f", (t - t0) / (n - n0) * 1e6; else print "-" }')
    printf '%-6s %-8s %-6s %6d %8.3f %8.1f | %8.3f %9.1f | %5.2f %5.2f | %8.1f %8s\n' \
      "$name" "$program" "$format" "${blocks[$name]}" "$time" \
      "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$floor_time" \
      "$(awk -v k="$floor_rss" 'BEGIN { print k / 1024 }')" "$ratio" "$rss_ratio" \
      "$per_block" "$net"
  done
done
# Time per block at the large size over that at the small size, as measured
# and net of start-up.
linearity() {
  awk -v l="${times[large.$1]}" -v nl="${blocks[large]}" -v s="${times[small.$1]}" \
    -v ns="${blocks[small]}" -v t0="${times[start.$1]}" -v n0="${blocks[start]}" \
    'BEGIN { printf "%.2f, net %.2f", (l / nl) / (s / ns), ((l - t0) / (nl - n0)) / ((s - t0) / (ns - n0)) }'
}
printf '\ntime per block, large / small:\n'
for road in "${roads[@]}"; do
  printf '  %-11s %s (its floor %s)\n' $road "$(linearity $road)" "$(linearity $road-floor)"
done
printf 'DT1 files: %s bytes large, %s small\n' \
  "$(stat -c %s "$work/large/work.dt1")" "$(stat -c %s "$work/small/work.dt1")"
# PNG sheets against PCX ones: tilerip -png over tilerip, run by run (the
# k-th PNG run came in the same round as the k-th PCX run), and the bytes.
png_over_pcx() {
  local label=$1 pcx_rec=$2 png_rec=$3 pcx_bytes=$4 png_bytes=$5
  check_statuses "$pcx_rec"
  check_statuses "$png_rec"
  printf '  %-6s %6.2f   PNG %9d bytes, PCX %9d bytes, PNG / PCX %.3f\n' "$label" \
    "$(ratios "$png_rec" "$pcx_rec" 1 | median)" "$png_bytes" "$pcx_bytes" \
    "$(awk -v a="$png_bytes" -v b="$pcx_bytes" 'BEGIN { print a / b }')"
}
printf '\ntilerip -png / tilerip (median of per-run ratios), and the sheets in total:\n'
for scale in "${sizes[@]}"; do
  name=${scale%%:*}
  cd "$work/$name"
  png_over_pcx "$name" tilerip.rec png/tilerip.rec "$(cat work-*.pcx | wc -c)" "$(cat png/work-*.png | wc -c)"
done
cd "$work/folder"
png_over_pcx folder tilerip.rec tilerip-png.rec "$(cat pcx/*.pcx | wc -c)" "$(cat png/*.png | wc -c)"
printf '  (folder: %d sets, %s bytes of DT1 files; a rip of them all %s s, %s s with -png)\n' \
  "${#folder_divisors[@]}" "$(cat pcx/set*.dt1 | wc -c)" "$(column tilerip.rec 1 | median)" \
  "$(column tilerip-png.rec 1 | median)"
