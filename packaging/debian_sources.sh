# Debian's upstream tarballs, fetched with apt and checked against their
# .dsc, for the scripts that build libraries from them (sourced, with
# $sudo set to the command that runs apt-get as root, or nothing).

# Debian's images list binary packages only; the sources come from the same
# archive. apt reads the same entries as deb-src from a list and a state of
# its own, for this run only, and leaves the system's alone.
apt_state=
apt_options=()
source_lists() {
  [ -z "$apt_state" ] || return 0
  apt_state=$(mktemp -d)
  # apt fetches as its own user, who must reach the lists.
  chmod 755 "$apt_state"
  trap 'rm -rf "$apt_state"' EXIT
  mkdir -p "$apt_state/parts" "$apt_state/lists/partial"
  : >"$apt_state/none.list"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      >"$apt_state/parts/debian-src.sources"
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_state/parts/debian-src.list"
  fi
  apt_options=(-o Dir::Etc::SourceList="$apt_state/none.list"
               -o Dir::Etc::SourceParts="$apt_state/parts"
               -o Dir::State::Lists="$apt_state/lists")
  "${sudo[@]}" apt-get "${apt_options[@]}" update -qq ||
    { echo "can't read the archive's source lists" >&2; return 1; }
}

# The upstream tarball named in the newest .dsc of a package in $sources,
# when it is there and matches the SHA-256 that the .dsc gives for it.
checked_tarball() {
  local package=$1 dir=$sources dsc sum name
  dsc=$(ls "$dir/${package}"_*.dsc 2>/dev/null | sort -V | tail -n 1)
  [ -n "$dsc" ] || return 1
  read -r sum name < <(awk '/^Checksums-Sha256:/ { in_sums = 1; next }
                            /^[^ ]/ { in_sums = 0 }
                            in_sums && $3 ~ /\.orig\.tar\./ { print $1, $3 }' "$dsc")
  [ -n "$name" ] && [ -f "$dir/$name" ] || return 1
  (cd "$dir" && echo "$sum  $name" | sha256sum -c --quiet - >/dev/null 2>&1) ||
    { rm -f "$dir/$name"; return 1; }
  echo "$dir/$name"
}

# Sets $tarball to the checked upstream tarball of a Debian source package:
# the one in $sources, or else the newest the archive lists, or else the
# release's own when the newest can't be fetched (zlib's security update is
# listed where its sources are not). The .dsc comes through apt, which checks
# it against the archive's signed index.
fetch_source() {
  local package=$1 dir=$sources wanted release
  if tarball=$(checked_tarball "$package"); then return 0; fi
  source_lists
  release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mkdir -p "$dir"
  for wanted in "$package" "$package/$release"; do
    rm -rf "$dir/fetching"
    mkdir "$dir/fetching"
    if (cd "$dir/fetching" && apt-get "${apt_options[@]}" source -qq --dsc-only "$wanted" &&
        apt-get "${apt_options[@]}" source -qq --tar-only "$wanted") >>"$dir/$package.log" 2>&1; then
      mv "$dir/fetching"/* "$dir/"
      rm -rf "$dir/fetching" "$dir/$package.log"
      [ "$wanted" = "$package" ] ||
        echo "--- $package: the newest sources can't be fetched; $release's are used"
      tarball=$(checked_tarball "$package") ||
        { echo "the upstream tarball of $package does not match its .dsc" >&2; return 1; }
      return 0
    fi
  done
  rm -rf "$dir/fetching"
  tail -n 20 "$dir/$package.log"
  echo "can't fetch the sources of $package" >&2
  return 1
}

unpack() {
  local tarball=$1 into=$2
  rm -rf "$into"
  mkdir -p "$into"
  tar -xf "$tarball" -C "$into" --strip-components=1
}

