#!/usr/bin/env bash
# The browser edition: the core compiled to WebAssembly with Debian 12's
# emscripten, its tests run under Node, and the page.
#
#   web/build.sh deps    install packages, build the libraries for WebAssembly
#   web/build.sh core    the same, then the Allegro-free core, its tests and
#                        the module in web/, and run the tests under Node
#   web/build.sh site    zlib, libspng and the module only, without GoogleTest
#                        and the tests; then the page with every file it needs
#                        in build-web/site/, and the page as one file
#   web/build.sh serve [port]
#                        the site, served at http://127.0.0.1:8000/, or at the
#                        port given or in $PORT; a port that another program
#                        holds is told before building
#   web/build.sh browser [engine...]
#                        the site, then its tests in each browser engine: all
#                        of them in headless Chromium, the page as one file
#                        among them, opened from disk; those that tell the
#                        engines apart in WebKitGTK and Firefox ESR, each in
#                        a window on a virtual display (web/tests/engines.py).
#                        Engines: chromium, webkit, firefox; all by default
#   web/build.sh pages [engine...]
#                        the same tests on the site built last, which it
#                        does not build again
#   web/build.sh packages
#                        install what all of these need, and build nothing
#
# Everything goes under build-web/:
#   sources/  Debian's upstream tarballs of zlib and libspng, checked; kept,
#             so that the libraries build again offline (remove it to take
#             Debian's newer sources)
#   deps/     those libraries built for WebAssembly, static, and GoogleTest
#             once the tests were built; each kept while the steps that build
#             it and Debian's packages are unchanged
#   core/     the project, configured with emcmake
#   site/     the page: copy it to any static host as it is
#   tilekit.html
#             the page as one file (web/one_file.py), with its scripts, the
#             module and the sample inside: it works opened from disk
# Missing packages are installed (packaging/packages.sh): run as root, or
# with sudo at hand for apt-get, until they are all in. Once they are, and
# the tarballs fetched, nothing here needs the network.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-web
deps=$out/deps
core=$out/core
jobs=$(nproc)

packages=(emscripten cmake make pkg-config bzip2 python3 esbuild)
# The tests under Node need GoogleTest's sources too.
test_packages=(googletest)

# Debian's emcc runs its JavaScript tools with node and needs Debian's
# acorn, which a node from elsewhere does not look for.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The native build's optimisation (RelWithDebInfo's -O2) without its debug
# information, which the browser does not use. The project's other flags are
# in cmake/web.cmake.
optimize=-O2
# The core also with WebAssembly's 128-bit vectors, which every browser of
# the last years runs: the sheets' loops compile to them, and the sub-tile
# coder's SSE2 path too. It makes rips and packs a quarter faster.
core_flags="$optimize -msimd128 -msse2"

# shellcheck source=../packaging/packages.sh
. "$root/packaging/packages.sh"

sources=$out/sources
# shellcheck source=../packaging/debian_sources.sh
. "$root/packaging/debian_sources.sh"

# A .pc file for pkg-config, relative to where it lies.
write_pc() {
  local name=$1 version=$2 description=$3 cflags=$4 libs=$5
  cat >"$deps/lib/pkgconfig/$name.pc" <<EOF
prefix=\${pcfiledir}/../..
Name: $name
Description: $description
Version: $version
Cflags: -I\${prefix}/include$cflags
Libs: -L\${prefix}/lib $libs
EOF
}

# zlib's own CMake build needs files that Debian's tarball leaves out, and
# only the library is wanted: its C files are compiled directly.
build_zlib() {
  local src=$1 work=$2 version
  mkdir -p "$work/zlib-objects"
  (cd "$work/zlib-objects" &&
    emcc $optimize -DHAVE_UNISTD_H -c "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c &&
    emar rcs "$deps/lib/libz.a" ./*.o)
  cp "$src/zlib.h" "$src/zconf.h" "$deps/include/"
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  write_pc zlib "$version" "zlib, static, for WebAssembly" "" "-lz"
}

# libspng is one C file. Its SIMD code is for x86 and ARM only.
build_spng() {
  local src=$1 work=$2 header=$1/spng/spng.h version
  emcc $optimize -std=c99 -DSPNG_STATIC -DSPNG_DISABLE_OPT -I"$deps/include" \
    -c "$src/spng/spng.c" -o "$work/spng.o"
  emar rcs "$deps/lib/libspng.a" "$work/spng.o"
  cp "$header" "$deps/include/"
  version=$(for part in MAJOR MINOR PATCH; do
              sed -n "s/^#define SPNG_VERSION_$part \([0-9]*\)/\1/p" "$header"
            done | paste -sd.)
  write_pc spng "$version" "libspng, static, for WebAssembly" " -DSPNG_STATIC" "-lspng -lz"
}

# Debian's GoogleTest sources, without threads, which plain WebAssembly has not.
build_gtest() {
  local work=$1
  emcmake cmake -S /usr/src/googletest -B "$work/gtest-build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-fexceptions -DCMAKE_CXX_FLAGS_RELEASE="$optimize -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$deps" \
    -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON &&
    cmake --build "$work/gtest-build" -j "$jobs" &&
    cmake --install "$work/gtest-build"
}

# What the libraries are built from: the steps below and Debian's packages
# (not this whole script, whose other parts may change).
libraries_key() {
  declare -f checked_tarball fetch_source unpack write_pc build_zlib build_spng build_libraries
  declare -p optimize
  dpkg-query -W emscripten binaryen clang-14 lld-14 llvm-14
}

# zlib and libspng, which the module needs.
build_libraries() {
  local key
  key=$(libraries_key | sha256sum | cut -d' ' -f1)
  if [ "$(cat "$deps/.key" 2>/dev/null)" = "$key" ]; then
    echo "--- WebAssembly libraries: kept from an earlier build ($deps)"
    return
  fi
  echo "--- WebAssembly libraries: zlib and libspng into $deps"
  local started=$SECONDS work=$out/deps-build tarball zlib spng
  fetch_source zlib
  zlib=$tarball
  fetch_source libspng
  spng=$tarball
  rm -rf "$deps" "$work"
  mkdir -p "$deps/lib/pkgconfig" "$deps/include" "$work"

  unpack "$zlib" "$work/zlib"
  build_zlib "$work/zlib" "$work" >"$work/zlib.log" 2>&1 ||
    { tail -n 40 "$work/zlib.log"; echo "zlib did not build" >&2; return 1; }
  unpack "$spng" "$work/spng"
  build_spng "$work/spng" "$work" >"$work/spng.log" 2>&1 ||
    { tail -n 40 "$work/spng.log"; echo "libspng did not build" >&2; return 1; }

  rm -rf "$work"
  echo "$key" >"$deps/.key"
  echo "--- WebAssembly libraries built in $((SECONDS - started)) s"
}

gtest_key() {
  declare -f build_gtest build_test_library
  declare -p optimize
  dpkg-query -W emscripten binaryen clang-14 lld-14 llvm-14 googletest
}

# GoogleTest, for the tests only, into the same folder; it goes when the
# libraries are built again.
build_test_library() {
  local key
  key=$(gtest_key | sha256sum | cut -d' ' -f1)
  if [ "$(cat "$deps/.gtest-key" 2>/dev/null)" = "$key" ]; then
    echo "--- GoogleTest for WebAssembly: kept from an earlier build ($deps)"
    return
  fi
  echo "--- GoogleTest for WebAssembly into $deps"
  local started=$SECONDS work=$out/gtest-build
  rm -rf "$work"
  mkdir -p "$work"
  build_gtest "$work" >"$work/gtest.log" 2>&1 ||
    { tail -n 40 "$work/gtest.log"; echo "GoogleTest did not build" >&2; return 1; }
  rm -rf "$work"
  echo "$key" >"$deps/.gtest-key"
  echo "--- GoogleTest built in $((SECONDS - started)) s"
}

build_deps() {
  build_libraries
  [ "${1:-}" != test ] || build_test_library
}

# With "test", everything and the tests under Node; else the module alone,
# configured without the tests, which then need no GoogleTest.
build_core() {
  local started=$SECONDS wasm tests=OFF targets=(--target tilekit_web)
  [ "${1:-}" != test ] || { tests=ON; targets=(); }
  echo "--- the core and the module for WebAssembly, into $core"
  mkdir -p "$out"
  emcmake cmake -S . -B "$core" -DTILEKIT_WEB_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$core_flags -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="$core_flags -DNDEBUG" \
    -DTILEKIT_TESTS="$tests" >"$out/configure.log" 2>&1 ||
    { tail -n 40 "$out/configure.log"; echo "configuring the project failed" >&2; return 1; }
  cmake --build "$core" -j "$jobs" "${targets[@]}"
  wasm=$core/web/tilekit_web.wasm
  echo "--- $(basename "$wasm"): $(stat -c %s "$wasm") bytes, $(gzip -9c "$wasm" | wc -c) gzipped"
  [ "$tests" = ON ] || { echo "--- built in $((SECONDS - started)) s"; return 0; }
  echo "--- tests under Node"
  ctest --test-dir "$core" --output-on-failure -j "$jobs"
  echo "--- built and tested in $((SECONDS - started)) s"
}

# The page and every file it loads, in one folder that any static host
# serves as it is; the module under a .js name, which every host serves as
# JavaScript.
site=$out/site
single=$out/tilekit.html
build_site() {
  # Built beside the site and put in its place when complete: a server of
  # the folder goes on serving, the new files from then on.
  local fresh=$out/site.new old=$out/site.old
  rm -rf "$fresh" "$old"
  mkdir -p "$fresh/sample"
  cp web/site/*.html web/site/*.css web/site/*.js "$fresh/"
  cp "$core/web/tilekit_web.mjs" "$fresh/tilekit_web.js"
  cp "$core/web/tilekit_web.wasm" "$fresh/"
  cp sample/sample.dt1 sample/palette.dat "$fresh/sample/"
  /usr/bin/python3 web/one_file.py "$fresh" "$single"
  [ ! -e "$site" ] || mv "$site" "$old"
  mv "$fresh" "$site"
  rm -rf "$old"
  echo "--- the site is in $site ($(du -sh "$site" | cut -f1))"
  echo "--- the page as one file, which works opened from disk: $single ($(du -sh "$single" | cut -f1))"
}

# The port to serve at: the argument after serve, else $PORT, else 8000.
port=${2:-${PORT:-8000}}

# A port that another program holds is told before minutes of building.
check_port() {
  /usr/bin/python3 web/serve.py --check "$port"
}

serve_site() {
  exec /usr/bin/python3 web/serve.py "$site" "$port"
}

# What each engine's tests need. GIMP reads the page's palette for paint
# programs in a test; Xvfb is the display of the engines that need a
# window; Firefox is driven over a websocket and its screen read through X.
common_browser_packages=(python3-selenium gimp)
declare -A engine_packages=(
  [chromium]="chromium chromium-driver"
  [webkit]="webkit2gtk-driver xvfb"
  [firefox]="firefox-esr xvfb python3-websocket python3-xlib"
)
engines=(chromium webkit firefox)

# The page's tests need the native programs to compare with: build/ as
# ./build.sh makes it. Every engine runs, and a failure in one fails the
# whole after the last.
test_browser() {
  local chosen=("$@") engine packages=() failed=() started
  [ "${#chosen[@]}" -gt 0 ] || chosen=("${engines[@]}")
  for engine in "${chosen[@]}"; do
    [ -n "${engine_packages[$engine]:-}" ] ||
      { echo "no engine $engine: choose among ${engines[*]}" >&2; return 2; }
    read -ra more <<<"${engine_packages[$engine]}"
    packages+=("${more[@]}")
  done
  install_packages "${common_browser_packages[@]}" "${packages[@]}"
  for engine in "${chosen[@]}"; do
    echo "--- the page in $engine"
    started=$SECONDS
    /usr/bin/python3 web/tests/page_test.py --site "$site" --one-file "$single" \
      --native "${TILEKIT_NATIVE_BUILD:-$root/build}" --engine "$engine" || failed+=("$engine")
    echo "--- $engine: $((SECONDS - started)) s"
  done
  [ "${#failed[@]}" -eq 0 ] || { echo "the page's tests failed in ${failed[*]}" >&2; return 1; }
}

case "${1:-}" in
  deps) install_packages "${packages[@]}" "${test_packages[@]}"; build_deps test ;;
  core) install_packages "${packages[@]}" "${test_packages[@]}"; build_deps test; build_core test ;;
  site) install_packages "${packages[@]}"; build_deps; build_core; build_site ;;
  serve) install_packages "${packages[@]}"; check_port; build_deps; build_core; build_site; serve_site ;;
  browser) install_packages "${packages[@]}"; build_deps; build_core; build_site; test_browser "${@:2}" ;;
  # The page's tests on the site as built last, which nothing here builds
  # again: ./build.sh test runs them beside the Windows programs' tests,
  # which zip that site's page as one file.
  pages) [ -f "$single" ] || { echo "no site built in $site: run $0 site first" >&2; exit 2; }
         test_browser "${@:2}" ;;
  packages) install_packages "${packages[@]}" "${test_packages[@]}" "${common_browser_packages[@]}" \
              $(printf '%s ' "${engine_packages[@]}") ;;
  *) echo "usage: $0 deps|core|site|serve|browser|pages [engine...]|packages" >&2; exit 2 ;;
esac
