#!/usr/bin/env bash
# Builds the Debian package from a copy of the working tree and checks it with lintian, which
# must report no error and no warning. Installs what is missing first (apt-get, with sudo when
# not root): debhelper, lintian and the package's build dependencies.
#
#   scripts/deb.sh [OUT]        the .deb, its .buildinfo and .changes and lintian's report go to
#                               OUT (default build-deb/ in the repository)
#   scripts/deb.sh --try [OUT]  then installs the package with apt-get, runs the installed-program
#                               end-to-end tests on it (from the test build, BUILD_TEST, default
#                               build-test), purges it and checks that nothing of it is left. An
#                               installed copy of the package goes with the purge.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
try=false
if [ "${1:-}" = "--try" ]; then
  try=true
  shift
fi
out=$(mkdir -p "${1:-$repo/build-deb}" && cd "${1:-$repo/build-deb}" && pwd)
build_test=$(cd "$repo" && realpath -m "${BUILD_TEST:-build-test}")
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

$try || exit 0
package=$(dpkg-deb -f "$deb" Package)
apt install -y "$deb"
dpkg-query -L "$package" >"$out/installed.txt"
rc=0
INSTALLED_PREFIX=/usr ctest --test-dir "$build_test" -L '^e2e\.install_e2e$' --output-on-failure --no-tests=error </dev/null || rc=$?
apt purge -y "$package"
# Every file the package held is gone, and so is every folder of its own.
left=()
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
  case $path in
    */frost | */frost-glyphshow) [ ! -d "$path" ] || left+=("$path/") ;;
  esac
done <"$out/installed.txt"
[ ${#left[@]} -eq 0 ] || { log "left after the purge: ${left[*]}"; exit 1; }
[ "$rc" -eq 0 ] || { log "the installed package failed its tests"; exit "$rc"; }
log "$package installed, ran from / and was purged without a trace"
