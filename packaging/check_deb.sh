#!/usr/bin/env bash
# Builds the Debian package from the build tree into a temporary directory
# and checks what is in it: its control fields, exactly the programs and
# their gzipped pages under /usr, runnable binaries, readable pages, and
# dependencies that apt can satisfy here.
#   check_deb.sh <build dir> <version> <program>...
set -euo pipefail
build=$1 version=$2
shift 2
programs=("$@")
for tool in cpack dpkg-deb dpkg man; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir "$work/out"
if ! (cd "$work/out" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") \
    >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/tilekit_${version}_$arch.deb
if [ ! -f "$deb" ]; then
  ls "$work/out"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tilekit ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

depends=$(field Depends)
names=" $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:.*//' | tr -d ' ' | tr '\n' ' ') "
for needed in liballegro4.4 libspng0 libc6 libstdc++6; do
  [[ $names == *" $needed "* ]] || fail "Depends lacks $needed: $depends"
done
# A misspelt name would make the package uninstallable.
for name in $names; do
  dpkg-query -W "$name" >/dev/null 2>&1 || fail "Depends names $name, which dpkg does not know here"
done

for p in "${programs[@]}"; do
  echo "-rwxr-xr-x root/root ./usr/bin/$p"
  echo "-rw-r--r-- root/root ./usr/share/man/man1/$p.1.gz"
done | sort >"$work/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1, $2, $6}' | sort >"$work/contents"
diff -u "$work/expected" "$work/contents" || fail "the package holds other files than the programs and their pages"

dpkg-deb -x "$deb" "$work/root"
for p in "${programs[@]}"; do
  set +e
  "$work/root/usr/bin/$p" >"$work/usage" 2>&1
  status=$?
  set -e
  case $p in
    pcxremap) want=1 ;;
    askkey) want=255 ;;
    *) want=0 ;;
  esac
  [ "$status" -eq "$want" ] || fail "packaged $p without arguments: status $status, not $want"
  page=$work/root/usr/share/man/man1/$p.1.gz
  man --warnings -l "$page" 2>"$work/warnings" | grep -qE "^ +$p +- " || fail "packaged $p.1.gz shows no NAME line"
  [ -s "$work/warnings" ] && { fail "packaged $p.1.gz:"; cat "$work/warnings"; }
done

if command -v apt-get >/dev/null; then
  apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get can't install the package"; }
fi

[ "$failed" -eq 0 ] && echo "$(basename "$deb"): Depends: $depends"
exit "$failed"
