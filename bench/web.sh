#!/usr/bin/env bash
# Times the browser edition in headless Chromium against the native
# programs on the same files: rips and packs of the large workload and of
# 1/20 of it, each the page's own time against the program's whole run,
# the view of about 150 real-size blocks, editing: clicks on flag cells
# and Download DT1 against tilepak, block actions on 494 real-size blocks:
# Delete and Duplicate, and the laid view: Shuffle on 500 real-size blocks
# (see web_bench.py).
#
#   bench/web.sh [-b <build-dir>] [-r <rounds>] [-w <work-dir>] [-e <engines>] [-l]
#
# With -l, the laid view alone.
# With -e chromium,webkit,firefox (any of them), instead: the page's own
# figures in each engine side by side, on the sample and on a 4 MB set.
# Builds the native programs in <build-dir> (default build/) and the site in
# build-web/site/ first.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
rounds=5
work=
engines=()
laid=()

while getopts "b:r:w:e:l" opt; do
  case $opt in
    b) build=$(realpath -m "$OPTARG") ;;
    r) rounds=$OPTARG ;;
    w) work=$(realpath -m "$OPTARG") ;;
    e) engines=(--engines "$OPTARG") ;;
    l) laid=(--laid) ;;
    *) echo "usage: $0 [-b build-dir] [-r rounds] [-w work-dir] [-e engines] [-l]" >&2; exit 2 ;;
  esac
done
work=${work:-$build/bench-web}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target tilerip tilepak tilepick make_workload >/dev/null
"$repo/web/build.sh" site >/dev/null
wasm=$repo/build-web/site/tilekit_web.wasm
echo "module: $(stat -c %s "$wasm") bytes, $(gzip -9c "$wasm" | wc -c) gzipped"
/usr/bin/python3 "$repo/bench/web_bench.py" --site "$repo/build-web/site" --native "$build" \
  --work "$work" --rounds "$rounds" "${engines[@]}" "${laid[@]}"
