#!/usr/bin/env bash
# Builds the Debian package from a copy of the working tree and checks it with lintian, which
# must report no error and no warning. Installs what is missing first (apt-get, with sudo when
# not root): debhelper, lintian and the package's build dependencies.
#
#   scripts/deb.sh [OUT]   the .deb, its .buildinfo and .changes and lintian's report go to OUT
#                          (default build-deb/ in the repository)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$repo/build-deb}" && cd "${1:-$repo/build-deb}" && pwd)
log() { echo "deb: $*" >&2; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q "$@" </dev/null; }

# The tree as it is now, without builds or history: dpkg-buildpackage writes into the parent
# of the tree it builds, so the copy sits one level down in OUT.
rm -rf "$out/src" "$out"/*.deb "$out"/*.buildinfo "$out"/*.changes
mkdir "$out/src"
tar -C "$repo" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$out/src" -xf -
cd "$out/src"

tools=(dpkg-dev debhelper lintian)
missing=()
for p in "${tools[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || ! dpkg-checkbuilddeps >/dev/null 2>&1; then
  log "installing ${missing[*]:-} and the build dependencies"
  apt update
  [ ${#missing[@]} -eq 0 ] || apt install -y --no-install-recommends "${missing[@]}"
  apt build-dep -y --no-install-recommends ./
fi

start=$SECONDS
dpkg-buildpackage -us -uc -b </dev/null
log "dpkg-buildpackage took $((SECONDS - start)) s"
deb=$(ls "$out"/*.deb)
dpkg-deb -c "$deb"
# Informational tags are listed too; an error or a warning fails.
lintian --display-info --fail-on error,warning "$deb" </dev/null | tee "$out/lintian.txt"
log "$deb: lintian reports no error and no warning"
