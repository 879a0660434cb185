# Installs Debian packages for the build scripts, which source this file.
#
#   install_packages <package>...
#
# Only those missing are installed: with all of them there, nothing needs
# root or the network. apt waits for its locks, which another apt-get, an
# unattended upgrade or a CI run may hold, instead of failing at once.
# Sets $sudo to what runs apt-get as root (nothing when already root).

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Seconds to wait for apt's locks; a CI run installing its packages holds
# them for minutes.
apt_lock_wait=${APT_LOCK_WAIT:-1200}

# apt-get, waiting for its locks. DPkg::Lock::Timeout makes install wait for
# dpkg's lock, but apt 2.6 does not apply it to the lock of the package lists
# that update takes: a run refused for a lock is tried again until the time
# is up.
apt_get() {
  local deadline=$((SECONDS + apt_lock_wait)) errors told= status=0
  errors=$(mktemp)
  until "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -q -o DPkg::Lock::Timeout="$apt_lock_wait" "$@" >/dev/null 2>"$errors"; do
    if ! grep -q '^E: Could not get lock' "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      status=1
      break
    fi
    [ -n "$told" ] || echo "--- waiting for apt's lock: $(sed -n 's/^E: Could not get lock //p' "$errors" | head -n 1)"
    told=1
    sleep 5
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

install_packages() {
  local package missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' ||
      missing+=("$package")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "--- installing ${missing[*]}"
  apt_get update && apt_get install -y --no-install-recommends "${missing[@]}" ||
    { echo "could not install ${missing[*]}" >&2; return 1; }
}
