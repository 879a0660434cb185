#!/usr/bin/env bash
# Sets up, builds, and then either runs the sample road (rip, then pack, the
# bundled sample.dt1) or runs every test. The Debian packages each step needs
# are installed when missing (packaging/packages.sh): run it as root, or with
# sudo at hand, until they are all in.
#
#   ./build.sh sample    install the build tools and the two libraries; build
#                        the three programs the road runs; rip, pack and view
#                        sample/sample.dt1
#   ./build.sh test      install everything the tests need too; build plain,
#                        with sanitizers and the fuzzers; run each fuzzer for a
#                        while; build the browser edition and run its tests
#                        under Node and in three browser engines (Chromium,
#                        WebKitGTK, Firefox ESR) and, beside those, build
#                        the Windows programs and their zip, which takes the
#                        page as one file, and run their tests under Wine;
#                        then the whole test suite with sanitizers and
#                        without. Each stage says how long it took
#   ./build.sh unit      the plain build and its test suite only
#   ./build.sh site      the browser edition: the page and every file it
#                        needs in build-web/site/, and the page as one file
#                        that opens from disk, build-web/tilekit.html (see
#                        web/build.sh)
#   ./build.sh web [port]
#                        the same, served at http://127.0.0.1:8000/, or at the
#                        port given or in $PORT; a port that another program
#                        holds is told before building
set -euo pipefail
cd "$(dirname "$0")"

# A first run should cost no more than the programs: no test libraries, no
# second compiler.
sample_packages=(cmake g++ make pkg-config liballegro4-dev libspng-dev)
test_packages=("${sample_packages[@]}" libgtest-dev clang libclang-rt-14-dev man-db groff-base dpkg-dev file
               python3-pil imagemagick)

# shellcheck source=packaging/packages.sh
. packaging/packages.sh

jobs=$(nproc)

# The tests are named on and off every time: a tree that `sample` configured
# without them gets them back.
build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEKIT_TESTS=ON >/dev/null
  cmake --build build -j "$jobs"
}

build_sample() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEKIT_TESTS=OFF >/dev/null
  cmake --build build -j "$jobs" --target tilerip tilepak tileview
}

build_sanitized() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEKIT_SANITIZE=ON >/dev/null
  cmake --build build-asan -j "$jobs"
}

build_fuzzers() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILEKIT_FUZZ=ON -DTILEKIT_TESTS=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target dt1_fuzz table_fuzz subtile_fuzz sheet_fuzz pcx_fuzz png_fuzz colormap_fuzz view_fuzz pick_fuzz picture_fuzz
}

# Each fuzzer runs for $1 seconds from its checked-in corpus, as many at a
# time as there are cores; new inputs go to a scratch folder, findings fail.
run_fuzzers() {
  local seconds=$1 scratch
  scratch=$(mktemp -d)
  local names=(dt1_fuzz table_fuzz subtile_fuzz sheet_fuzz pcx_fuzz png_fuzz colormap_fuzz view_fuzz pick_fuzz picture_fuzz) pids=() failed=0
  for name in "${names[@]}"; do
    mkdir -p "$scratch/$name"
    build-fuzz/fuzz/$name -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$scratch/$name-" "$scratch/$name" "fuzz/corpus/$name" \
      > "$scratch/$name.log" 2>&1 &
    pids+=($!)
    if [ "${#pids[@]}" -ge "$jobs" ]; then wait "${pids[0]}" || failed=1; pids=("${pids[@]:1}"); fi
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  for name in "${names[@]}"; do
    echo "$name: $(grep -E '^stat::number_of_executed_units' "$scratch/$name.log" | awk '{print $2}') runs in ${seconds}s"
  done
  if [ "$failed" -ne 0 ]; then
    grep -h -B2 -A30 -E 'ERROR|runtime error|deadly' "$scratch"/*.log | head -100
    echo "a fuzzer found a fault; its input is in $scratch"
    return 1
  fi
  rm -rf "$scratch"
}

# Runs a stage and says how long it took.
timed() {
  local what=$1 from=$SECONDS status=0
  shift
  "$@" || status=$?
  echo "--- $what: $((SECONDS - from)) s"
  return "$status"
}

run_sample() {
  local work=build/sample-run
  rm -rf "$work"
  mkdir -p "$work"
  cp sample/sample.dt1 sample/palette.dat "$work"
  cd "$work"
  echo "--- tilerip: sample.dt1 into sample.txt and sheets"
  ../tilerip/tilerip sample.dt1 -pal palette.dat
  echo "--- tilepak: sample.txt and its sheets back into a DT1 file"
  ../tilepak/tilepak sample.txt -pal palette.dat
  echo "---"
  cmp sample.dt1 NEW_sample.dt1
  echo "NEW_sample.dt1 is identical to sample.dt1 (in $work)"
  mkdir png && cd png && cp ../sample.dt1 ../palette.dat .
  echo "--- tilerip -png: the same with PNG sheets"
  ../../tilerip/tilerip sample.dt1 -pal palette.dat -png
  ../../tilepak/tilepak sample.txt -pal palette.dat
  echo "---"
  cmp sample.dt1 NEW_sample.dt1
  echo "NEW_sample.dt1 from PNG sheets is identical to sample.dt1 (in $work/png)"
  echo "--- tileview: the whole set in one picture, with its flags"
  ../../tileview/tileview sample.dt1 -pal palette.dat -flags
}

case "${1:-}" in
  sample) install_packages "${sample_packages[@]}"; build_sample; run_sample ;;
  test)
    started=$SECONDS
    # Every package first: the stages below that run side by side would
    # otherwise wait on each other's installs.
    install_packages "${test_packages[@]}"
    web/build.sh packages
    packaging/windows.sh packages
    timed "the plain build" build
    timed "the build with sanitizers" build_sanitized
    timed "the fuzzers' build" build_fuzzers
    echo "--- fuzzers, ${FUZZ_SECONDS:-45}s each"
    timed "the fuzzers" run_fuzzers "${FUZZ_SECONDS:-45}"
    # The browser edition first: the Windows zip takes its page as one file.
    echo "--- the browser edition: its core under Node, its page in Chromium, WebKitGTK and Firefox"
    timed "the core under Node" web/build.sh core
    timed "the site" web/build.sh site
    # The page's tests wait on browsers more than they compute: the Windows
    # programs build and run under Wine beside them, their output kept for
    # after.
    windows_log=$(mktemp)
    (TILEKIT_PAGE_BUILT=1 timed "the Windows programs" packaging/windows.sh test >"$windows_log" 2>&1) &
    windows=$!
    page_status=0
    TILEKIT_NATIVE_BUILD=$PWD/build timed "the page" web/build.sh pages || page_status=$?
    windows_status=0
    wait "$windows" || windows_status=$?
    echo "--- the Windows programs: cross-built, packed, tested under Wine"
    cat "$windows_log"
    rm -f "$windows_log"
    [ "$page_status" -eq 0 ] || { echo "the page's tests failed" >&2; exit 1; }
    [ "$windows_status" -eq 0 ] || { echo "the Windows programs' tests failed" >&2; exit 1; }
    echo "--- test suite with AddressSanitizer and UndefinedBehaviorSanitizer"
    timed "the suite with sanitizers" ctest --test-dir build-asan --output-on-failure -j "$jobs"
    echo "--- all the stages took $((SECONDS - started)) s; the test suite:"
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  unit) install_packages "${test_packages[@]}"; build; ctest --test-dir build --output-on-failure -j "$jobs" ;;
  site) web/build.sh site ;;
  web) web/build.sh serve "${2:-}" ;;
  *) echo "usage: $0 sample|test|unit|site|web" >&2; exit 2 ;;
esac
