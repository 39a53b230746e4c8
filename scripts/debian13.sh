#!/usr/bin/env bash
# Runs the whole test suite again inside a Debian 13 (trixie) root file system, so that the code
# is also built and tested against trixie's libtcod (1.24) and compiler.
#
#   scripts/debian13.sh [test]        make test inside, on the working tree as it is now
#   scripts/debian13.sh shell [CMD]   CMD (default: bash) inside, the working tree at /src
#   scripts/debian13.sh clean         remove the tree
#
# The tree (DEBIAN13_ROOT, default /var/tmp/frost-debian13) is made once with mmdebstrap from
# the archive the host's own apt uses (or DEBIAN13_MIRROR), then reused; scripts/setup.sh runs
# inside before each command and installs whatever scripts/packages.txt lists and the tree
# lacks. Commands run under bubblewrap with their own /proc, /dev and /tmp and the working tree
# read-only at /src; builds go to /root inside. These mounts exist only in bubblewrap's mount
# namespace and end with it, so a killed run leaves nothing mounted on the host. One run at a
# time: a second waits for the lock.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
root=${DEBIAN13_ROOT:-/var/tmp/frost-debian13}
if [ "$(id -u)" -ne 0 ]; then
  exec sudo DEBIAN13_ROOT="$root" DEBIAN13_MIRROR="${DEBIAN13_MIRROR:-}" "$0" "$@"
fi

log() { echo "debian13: $*" >&2; }

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock -n 9 || { log "waiting for another run on $root"; flock 9; }

# The first archive that the host's apt fetches its own release from. A snapshot archive pins a
# date, and trixie of that date is not Debian 13 as released. ($(SITE) is apt's, not the shell's.)
# shellcheck disable=SC1091,SC2016
host_mirror() {
  apt-get indextargets --format '$(SITE)' "Codename: $(. /etc/os-release && echo "$VERSION_CODENAME")" \
    "Identifier: Packages" | grep -v '//snapshot\.debian\.org' | head -n 1 || true
}

make_tree() {
  local mirror=${DEBIAN13_MIRROR:-$(host_mirror)}
  mirror=${mirror:-http://deb.debian.org/debian}
  log "making $root from $mirror"
  rm -rf --one-file-system "$root.new"
  # In a mount namespace of its own, whatever mmdebstrap mounts into the tree ends with it.
  unshare --mount --propagation private \
    mmdebstrap --variant=apt --aptopt='Acquire::Retries "3"' trixie "$root.new" "$mirror" </dev/null
  mv -T "$root.new" "$root"
  log "tree made in $SECONDS s"
}

# Runs a command inside the tree, from /src, with a clean environment. The lock stays outside.
inside() {
  bwrap --bind "$root" / --proc /proc --dev /dev --perms 1777 --tmpfs /tmp \
    --ro-bind /etc/resolv.conf /etc/resolv.conf --ro-bind "$repo" /src --chdir /src \
    --unshare-pid --unshare-ipc --die-with-parent \
    --clearenv --setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    --setenv HOME /root --setenv LANG C.UTF-8 --setenv TERM "${TERM:-dumb}" "$@" 9>&-
}

command=${1:-test}
[ $# -eq 0 ] || shift
case $command in
  test | shell)
    [ -d "$root" ] || make_tree
    inside scripts/setup.sh </dev/null
    if [ "$command" = shell ]; then
      inside "${@:-bash}"
    else
      log "make test on libtcod $(inside pkg-config --modversion libtcod)"
      rc=0
      inside make test BUILD_TEST=/root/build-test BUILD_ASAN=/root/build-asan BUILD_PORTABLE=/root/build-portable </dev/null || rc=$?
      log "make test exited with $rc; whole run $SECONDS s"
      exit "$rc"
    fi
    ;;
  clean) rm -rf --one-file-system "$root" "$root.new" && log "removed $root" ;;
  *) sed -n '5,7s/^# *//p' "$0" >&2 && exit 2 ;;
esac
