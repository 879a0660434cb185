#!/usr/bin/env bash
# The Windows programs: cross-built on Debian 12 with MinGW-w64, linked
# statically, tested under Wine, packed as a zip.
#
#   packaging/windows.sh zip     install packages, build the libraries and the
#                                programs, write tilekit-<version>-win64.zip
#                                with the page as one file beside them
#                                (build-web/tilekit.html, web/build.sh site)
#   packaging/windows.sh test    the same build, then the whole test suite and
#                                the sample road under Wine
#   packaging/windows.sh deps    only the libraries
#   packaging/windows.sh packages
#                                only the packages it needs, installed
#
# With TILEKIT_PAGE_BUILT set, the page as one file is taken as built
# (./build.sh test builds it first and tests it beside these).
#
# Everything goes under build-win/:
#   sources/  Debian's upstream tarballs of Allegro 4.4 and libspng, checked
#   deps/     those libraries, zlib and GoogleTest built for Windows, static;
#             kept while the steps that build them, the toolchain file and
#             Debian's packages are unchanged
#   build/    the project (the CMake preset "windows"), with the zip
# Missing packages are installed (packaging/packages.sh): run as root, or
# with sudo at hand for apt-get, until they are all in.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win
deps=$out/deps
build=$out/build
toolchain=$root/cmake/mingw-w64.cmake
target=x86_64-w64-mingw32
jobs=$(nproc)

packages=(cmake make pkg-config groff-base dpkg-dev
          gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
          libz-mingw-w64-dev googletest wine64)

# shellcheck source=packages.sh
. "$root/packaging/packages.sh"

sources=$out/sources
# shellcheck source=debian_sources.sh
. "$root/packaging/debian_sources.sh"

cross_cmake() {
  cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTILEKIT_WIN_DEPS="$deps" \
    -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_BUILD_TYPE=Release "$@"
}

# What the libraries are built from: the steps below, the toolchain file and
# Debian's packages (not this whole script, whose other parts may change).
deps_key() {
  declare -f checked_tarball fetch_source unpack cross_cmake build_deps
  cat "$toolchain"
  dpkg-query -W g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev googletest
}

build_deps() {
  local key
  key=$(deps_key | sha256sum | cut -d' ' -f1)
  if [ "$(cat "$deps/.key" 2>/dev/null)" = "$key" ]; then
    echo "--- Windows libraries: kept from an earlier build ($deps)"
    return
  fi
  echo "--- Windows libraries: Allegro 4.4, libspng, zlib and GoogleTest into $deps"
  local started=$SECONDS work=$out/deps-build tarball allegro spng
  fetch_source allegro4.4
  allegro=$tarball
  fetch_source libspng
  spng=$tarball
  rm -rf "$deps" "$work"
  mkdir -p "$deps/lib/pkgconfig" "$deps/include" "$work"

  # zlib as Debian builds it for MinGW, but only its static library, so that
  # nothing can pick the DLL's import library beside it.
  cp /usr/$target/lib/libz.a "$deps/lib/"
  cp /usr/$target/include/zlib.h /usr/$target/include/zconf.h "$deps/include/"
  sed -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' -e 's|^libdir=.*|libdir=${prefix}/lib|' \
    -e 's|^includedir=.*|includedir=${prefix}/include|' -e 's|^sharedlibdir=.*|sharedlibdir=${libdir}|' \
    /usr/$target/lib/pkgconfig/zlib.pc >"$deps/lib/pkgconfig/zlib.pc"

  unpack "$allegro" "$work/allegro"
  cross_cmake -S "$work/allegro" -B "$work/allegro-build" -DSHARED=OFF \
    -DWANT_EXAMPLES=OFF -DWANT_TOOLS=OFF -DWANT_TESTS=OFF -DWANT_DOCS=OFF \
    -DWANT_ALLEGROGL=OFF -DWANT_LOADPNG=OFF -DWANT_LOGG=OFF -DWANT_JPGALLEG=OFF \
    >"$work/allegro.log" 2>&1 &&
    cmake --build "$work/allegro-build" -j "$jobs" >>"$work/allegro.log" 2>&1 &&
    cmake --install "$work/allegro-build" >>"$work/allegro.log" 2>&1 ||
    { tail -n 40 "$work/allegro.log"; echo "Allegro did not build" >&2; return 1; }
  # Allegro writes no pkg-config file on Windows; its static form needs the
  # system libraries it calls.
  cat >"$deps/lib/pkgconfig/allegro.pc" <<'EOF'
prefix=${pcfiledir}/../..
Name: allegro
Description: Allegro 4.4, static, for Windows
Version: 4.4.3.1
Cflags: -I${prefix}/include -DALLEGRO_STATICLINK
Libs: -L${prefix}/lib -lalleg -lkernel32 -luser32 -lgdi32 -lcomdlg32 -lole32 -ldinput -lddraw -ldxguid -lwinmm -ldsound
EOF

  # libspng is one C file; its CMake build can't make the static library
  # alone, so it is compiled directly.
  unpack "$spng" "$work/spng"
  $target-gcc-posix -std=c99 -O2 -DSPNG_STATIC -I"$deps/include" \
    -c "$work/spng/spng/spng.c" -o "$work/spng.o"
  $target-ar rcs "$deps/lib/libspng.a" "$work/spng.o"
  cp "$work/spng/spng/spng.h" "$deps/include/"
  cat >"$deps/lib/pkgconfig/spng.pc" <<EOF
prefix=\${pcfiledir}/../..
Name: spng
Description: libspng, static, for Windows
Version: $(sed -n 's/^#define SPNG_VERSION_MAJOR \([0-9]*\)/\1/p' "$work/spng/spng/spng.h").$(sed -n 's/^#define SPNG_VERSION_MINOR \([0-9]*\)/\1/p' "$work/spng/spng/spng.h").$(sed -n 's/^#define SPNG_VERSION_PATCH \([0-9]*\)/\1/p' "$work/spng/spng/spng.h")
Cflags: -I\${prefix}/include -DSPNG_STATIC
Libs: -L\${prefix}/lib -lspng -lz
EOF

  cross_cmake -S /usr/src/googletest -B "$work/gtest-build" -DBUILD_GMOCK=OFF \
    >"$work/gtest.log" 2>&1 &&
    cmake --build "$work/gtest-build" -j "$jobs" >>"$work/gtest.log" 2>&1 &&
    cmake --install "$work/gtest-build" >>"$work/gtest.log" 2>&1 ||
    { tail -n 40 "$work/gtest.log"; echo "GoogleTest did not build" >&2; return 1; }

  rm -rf "$work"
  echo "$key" >"$deps/.key"
  echo "--- Windows libraries built in $((SECONDS - started)) s"
}

# The browser edition as one file, for the zip: web/build.sh builds it, or
# finds it up to date.
page=$root/build-web/tilekit.html
build_page() {
  # ./build.sh test builds it first, and runs the page's tests beside these.
  if [ -n "${TILEKIT_PAGE_BUILT:-}" ] && [ -f "$page" ]; then
    echo "--- the page as one file, as built ($page)"
    return
  fi
  echo "--- the page as one file ($page)"
  "$root/web/build.sh" site >"$out/page.log" 2>&1 ||
    { tail -n 40 "$out/page.log"; echo "the page as one file did not build" >&2; return 1; }
}

build_project() {
  echo "--- tilekit for Windows"
  cmake --preset windows -DTILEKIT_ONE_FILE_PAGE="$page" >/dev/null
  cmake --build --preset windows
}

# DLLs that every 64-bit Windows has; the programs may import nothing else.
system_dlls=" advapi32.dll comdlg32.dll ddraw.dll dinput.dll dsound.dll gdi32.dll "
system_dlls+="kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll winmm.dll "

# Packs the zip, then unpacks it as a user would and checks what is inside.
make_zip() {
  local zip unpacked=$build/zip-check name dll failed=0
  (cd "$build" && cpack -G ZIP >/dev/null)
  zip=$(ls "$build"/tilekit-*-win64.zip)
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  name=$(basename "$zip" .zip)
  echo "--- $zip:"
  (cd "$unpacked" && find . -type f | sed 's|^\./||' | sort)
  for program in askkey pcxremap tilepak tilerip tileview tilepick; do
    [ -f "$unpacked/$name/$program.exe" ] || { echo "no $program.exe in the zip"; failed=1; }
    [ -s "$unpacked/$name/manual/$program.txt" ] || { echo "no manual page of $program"; failed=1; }
    for dll in $($target-objdump -p "$unpacked/$name/$program.exe" |
                 awk '/DLL Name:/ { print tolower($3) }'); do
      case "$system_dlls" in
        *" $dll "*) ;;
        *) echo "$program.exe needs $dll, which Windows does not ship"; failed=1 ;;
      esac
    done
  done
  [ -f "$unpacked/$name/README.md" ] || { echo "no README.md in the zip"; failed=1; }
  cmp -s "$page" "$unpacked/$name/tilekit.html" ||
    { echo "tilekit.html in the zip is not $page"; failed=1; }
  return "$failed"
}

# The bundled sample ripped and packed by the programs from the zip, with
# PCX sheets and with PNG sheets, each twice: the second run replaces every
# output of the first.
run_sample() {
  local bin work wine=$build/wine.sh sheets round
  bin=$(ls -d "$build"/zip-check/tilekit-*-win64)
  for sheets in pcx png; do
    work=$build/sample-run/$sheets
    rm -rf "$work"
    mkdir -p "$work"
    cp sample/sample.dt1 sample/palette.dat "$work"
    for round in first second; do
      (cd "$work" &&
        "$wine" "$bin/tilerip.exe" sample.dt1 -pal palette.dat $([ $sheets = png ] && echo -png) \
          >rip.log &&
        "$wine" "$bin/tilepak.exe" sample.txt -pal palette.dat >pak.log) ||
        { cat "$work"/*.log; echo "the $round run failed" >&2; return 1; }
      cmp "$work/sample.dt1" "$work/NEW_sample.dt1"
      echo "--- sample road under Wine, $sheets sheets, $round run:" \
        "NEW_sample.dt1 is identical to sample.dt1"
    done
    same_as_linux "$work" $([ $sheets = png ] && echo -png)
  done
  (cd "$work" && "$wine" "$bin/tileview.exe" sample.dt1 -pal palette.dat -flags >view.log) ||
    { cat "$work/view.log"; echo "tileview failed on the sample" >&2; return 1; }
  [ -s "$work/sample-view.png" ] || { echo "tileview wrote no sample-view.png" >&2; return 1; }
  echo "--- tileview under Wine: sample-view.png"
  # A seed draws the same laid picture everywhere: the Linux build's bytes.
  (cd "$work" && "$wine" "$bin/tileview.exe" sample.dt1 -pal palette.dat -lay 5 -seed 4000000000 \
    >laid.log) || { cat "$work/laid.log"; echo "tileview -lay failed on the sample" >&2; return 1; }
  [ -s "$work/sample-laid.png" ] || { echo "tileview -lay wrote no sample-laid.png" >&2; return 1; }
  echo "--- tileview -lay under Wine: sample-laid.png"
  if [ -x "$root/build/tileview/tileview" ]; then
    mkdir -p "$work/linux-laid"
    cp sample/sample.dt1 sample/palette.dat "$work/linux-laid"
    (cd "$work/linux-laid" &&
      "$root/build/tileview/tileview" sample.dt1 -pal palette.dat -lay 5 -seed 4000000000 >/dev/null)
    cmp "$work/sample-laid.png" "$work/linux-laid/sample-laid.png"
    echo "--- the Linux build draws the same laid picture, byte for byte"
  fi
  (cd "$work" && "$wine" "$bin/tilepick.exe" part.dt1 sample.dt1 -blocks 0-6 >pick.log &&
    "$wine" "$bin/tilepick.exe" whole.dt1 part.dt1 sample.dt1 -blocks 7-13 >>pick.log) ||
    { cat "$work/pick.log"; echo "tilepick failed on the sample" >&2; return 1; }
  cmp "$work/sample.dt1" "$work/whole.dt1"
  echo "--- tilepick under Wine: the sample cut in two and joined is identical to sample.dt1"
}

# With the Linux build at hand (build/, as CI has it), its outputs must be
# the same bytes as the Windows programs'.
same_as_linux() {
  local windows=$1 linux=$1/linux file
  shift
  [ -x "$root/build/tilerip/tilerip" ] && [ -x "$root/build/tilepak/tilepak" ] || return 0
  mkdir -p "$linux"
  cp sample/sample.dt1 sample/palette.dat "$linux"
  (cd "$linux" && "$root/build/tilerip/tilerip" sample.dt1 -pal palette.dat "$@" >/dev/null &&
    "$root/build/tilepak/tilepak" sample.txt -pal palette.dat >/dev/null)
  for file in "$linux"/*; do
    cmp "$file" "$windows/$(basename "$file")"
  done
  echo "--- the Linux build writes the same table, sheets and DT1 file, byte for byte"
}

run_tests() {
  echo "--- Windows test suite under Wine"
  ctest --preset windows
  "$build/wine.sh" --stop
}

case "${1:-}" in
  deps) install_packages "${packages[@]}"; build_deps ;;
  zip) install_packages "${packages[@]}"; build_deps; build_page; build_project; make_zip ;;
  test) install_packages "${packages[@]}"; build_deps; build_page; build_project; make_zip; run_sample; run_tests ;;
  packages) install_packages "${packages[@]}" ;;
  *) echo "usage: $0 zip|test|deps|packages" >&2; exit 2 ;;
esac
