#!/usr/bin/env bash
# Sets up, builds, and then either runs the sample road (rip, then pack, the
# bundled sample.dt1) or runs every test.
#
#   ./build.sh sample    install packages, build, rip and pack sample/sample.dt1
#   ./build.sh test      install packages, build, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make pkg-config liballegro4-dev libgtest-dev)

install_packages() {
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
}

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)"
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
  ../tilepak/tilepak sample.txt
  echo "---"
  cmp sample.dt1 NEW_sample.dt1
  echo "NEW_sample.dt1 is identical to sample.dt1 (in $work)"
}

case "${1:-}" in
  sample) install_packages; build; run_sample ;;
  test) install_packages; build; ctest --test-dir build --output-on-failure -j "$(nproc)" ;;
  *) echo "usage: $0 sample|test" >&2; exit 2 ;;
esac
