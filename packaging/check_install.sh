#!/usr/bin/env bash
# Installs the build tree under a temporary prefix, checks that exactly the
# programs and their manual pages land there, and runs them from there as a
# user would: by name, from PATH.
#   check_install.sh <build dir> <sample dir> <program>...
set -euo pipefail
build=$1 sample=$2
shift 2
programs=("$@")
command -v man >/dev/null || { echo "SKIP: no man"; exit 77; }
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failed=0
fail() { echo "FAIL: $*"; failed=1; }
has() { [[ " ${programs[*]} " == *" $1 "* ]]; }

mkdir "$prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

for p in "${programs[@]}"; do
  echo "bin/$p"
  echo "share/man/man1/$p.1"
done | sort >"$work/expected"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) >"$work/installed"
diff -u "$work/expected" "$work/installed" || fail "installed files differ from the programs and their pages"

for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not executable"
done

export PATH=$prefix/bin:$PATH
mkdir "$work/run"
cd "$work/run"

# check <status> <a line of the output, or "" for no output> <command>...
check() {
  local status=$1 line=$2 output got
  shift 2
  has "$1" || return 0
  if [ "$(command -v "$1")" != "$prefix/bin/$1" ]; then
    fail "$1 is not found in the prefix"
    return 0
  fi
  set +e
  output=$("$@" 2>&1)
  got=$?
  set -e
  [ "$got" -eq "$status" ] || fail "$*: status $got, not $status"
  if [ -z "$line" ]; then
    [ -z "$output" ] || fail "$*: printed \"$output\""
  else
    grep -qxF -- "$line" <<<"$output" || fail "$*: no line \"$line\" in: $output"
  fi
}

check 0 "syntaxe : tilerip <file.dt1> [-pal <file.dat>] [-png]" tilerip
check 0 "syntaxe : tilepak <file.ini> [-pal <file.dat>] [-nearest] [-dither]" tilepak
check 1 "syntaxe : pcxremap <image.pcx> <palette.dat>" pcxremap
check 255 "" askkey
check 1 'no allowed key in ""' askkey ""
check 1 "can't open palette : none.dat" tilerip none.dt1 -pal none.dat
check 1 "can't read none.txt" tilepak none.txt
check 2 "can't open none.pcx" pcxremap none.pcx none.dat
check 0 "syntaxe : tileview <file.dt1> [-pal <file.dat>] [-flags] [-lay [<n>]] [-seed <n>]" tileview
check 1 "can't open palette : none.dat" tileview none.dt1 -pal none.dat
check 0 "syntaxe : tilepick <out.dt1> <in.dt1> [-blocks <list>] [-orientation <n>] [-main <n>] [-sub <n>] ..." tilepick
check 1 "can't open none.dt1" tilepick out.dt1 none.dt1

if has tilerip && has tilepak; then
  cp "$sample/sample.dt1" "$sample/palette.dat" .
  check 0 "done" tilerip sample.dt1 -pal palette.dat
  check 0 "done" tilepak sample.txt
  cmp sample.dt1 NEW_sample.dt1 || fail "the installed programs did not rebuild sample.dt1"
fi
if has tileview; then
  cp "$sample/sample.dt1" "$sample/palette.dat" .
  check 0 "saving sample-view.png" tileview sample.dt1 -pal palette.dat -flags
  [ -s sample-view.png ] || fail "the installed tileview wrote no sample-view.png"
fi
if has tilepick; then
  cp "$sample/sample.dt1" .
  check 0 "done" tilepick part.dt1 sample.dt1 -blocks 0-6
  check 0 "done" tilepick whole.dt1 part.dt1 sample.dt1 -blocks 7-13
  cmp sample.dt1 whole.dt1 || fail "the installed tilepick did not join sample.dt1 again"
fi

for p in "${programs[@]}"; do
  found=$(man -M "$prefix/share/man" -w "$p" 2>&1) || true
  [ "$found" = "$prefix/share/man/man1/$p.1" ] || fail "man -w $p: $found"
  man -M "$prefix/share/man" "$p" 2>&1 | grep -qE "^ +$p +- " || fail "man $p shows no NAME line"
done

[ "$failed" -eq 0 ] && echo "installed and ran: ${programs[*]}"
exit "$failed"
