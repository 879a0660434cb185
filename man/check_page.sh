#!/usr/bin/env bash
# Renders one manual page as man(1) would and fails on any warning, on a
# NAME line that whatis could not index, on a missing section, and on a line
# too wide for an 80-column terminal.
set -euo pipefail
page=$1
for tool in man groff lexgrog; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat
failed=0
fail() { echo "FAIL: $*"; failed=1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

man --warnings -l "$page" >"$out/text" 2>"$out/warnings" || fail "man -l exited with $?"
groff -man -ww -z "$page" 2>>"$out/warnings" || fail "groff exited with $?"
if [ -s "$out/warnings" ]; then
  fail "warnings:"
  cat "$out/warnings"
fi

name=$(basename "$page" .1)
lexgrog "$page" | grep -q ": \"$name - " || fail "whatis can't read the NAME line: $(lexgrog "$page")"

for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$out/text" || fail "no $section section"
done

width=$(wc -L <"$out/text")
if [ "$width" -gt 80 ]; then
  fail "lines $width columns wide:"
  awk 'length > 80' "$out/text"
fi

[ "$failed" -eq 0 ] && echo "$name.1: rendered without warnings"
exit "$failed"
