#!/usr/bin/env bash
# Times tilepick against cp of the same DT1 file: bench/make_workload's set
# at an eighth of its size, 312 blocks of real size in 3.9 MB. tilepick
# picks every block in order (the file again) and every block backwards,
# each time replacing its output as cp replaces its copy. The three run
# alternately, after a warm-up that checks tilepick's outputs.
#
#   bench/pick.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>] [-c]
#
# Prints the median wall time of each and the medians of the per-round
# ratios tilepick / cp. With -c (the test suite's), the build is taken as
# it is.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
rounds=21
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
[ "$rounds" -ge 3 ] 2>/dev/null || { echo "at least 3 rounds" >&2; exit 2; }
work=${work:-$build/bench-pick}

if ! $check_only; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target tilepick make_workload stopwatch >/dev/null
fi

tilepick=$build/tilepick/tilepick
stopwatch=$build/bench/stopwatch

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$2" '{ print $c }' "$1"; }

rm -rf "$work"
mkdir -p "$work"
"$build/bench/make_workload" "$work" 8 >/dev/null
cd "$work"
last=$(($(od -An -tu4 -j268 -N4 work.dt1) - 1))
"$tilepick" all.dt1 work.dt1 >/dev/null && cmp -s all.dt1 work.dt1 ||
  { echo "tilepick did not give work.dt1 back" >&2; exit 1; }
"$tilepick" back.dt1 work.dt1 -blocks "$last-0" >/dev/null &&
  [ "$(stat -c %s back.dt1)" = "$(stat -c %s work.dt1)" ] ||
  { echo "tilepick did not turn work.dt1 round" >&2; exit 1; }
cp work.dt1 copy.dt1

for round in $(seq "$rounds"); do
  "$stopwatch" cp.rec cp work.dt1 copy.dt1
  "$stopwatch" all.rec "$tilepick" all.dt1 work.dt1
  "$stopwatch" back.rec "$tilepick" back.dt1 work.dt1 -blocks "$last-0"
done
if awk '$3 != 0 { bad = 1 } END { exit !bad }' cp.rec all.rec back.rec; then
  echo "a run failed" >&2
  exit 1
fi

printf '%s rounds, %s blocks, %s bytes\n' "$rounds" "$((last + 1))" "$(stat -c %s work.dt1)"
printf '%-28s %8s %8s\n' run "time ms" ratio
printf '%-28s %8.1f\n' "cp" "$(column cp.rec 1 | median | awk '{ print $1 * 1000 }')"
for run in all back; do
  label="tilepick, every block"
  [ $run = all ] || label="tilepick, every block back"
  printf '%-28s %8.1f %8.2f\n' "$label" "$(column $run.rec 1 | median | awk '{ print $1 * 1000 }')" \
    "$(paste -d ' ' $run.rec cp.rec | awk '{ print $1 / $4 }' | median)"
done
