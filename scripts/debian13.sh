#!/usr/bin/env bash
# Builds and runs the whole test suite again inside a Debian 13 (trixie) root
# file system, made with mmdebstrap from the host's Debian mirror, so that the
# code is also checked against trixie's libtcod (1.24) and compiler.
#
#   scripts/debian13.sh root          make the tree if missing (else reuse it and
#                                     install packages the list gained since)
#   scripts/debian13.sh copy          copy the working tree into /root/src inside
#   scripts/debian13.sh test          root + copy + `make test` inside; exits with
#                                     the status of `make test`
#   scripts/debian13.sh shell [CMD]   run CMD (default: an interactive bash)
#                                     inside, with the same mounts as `test`
#   scripts/debian13.sh umount        unmount what a killed run left mounted
#   scripts/debian13.sh clean         remove the tree
#
# Environment:
#   DEBIAN13_ROOT    where the tree lives (default /var/tmp/frost-debian13)
#   DEBIAN13_MIRROR  Debian mirror to build it from (default: the one the host's
#                    apt sources use for its own release, else deb.debian.org)
#
# The package list is the one scripts/setup.sh installs on the host. Steps that
# need root (mmdebstrap, mount, chroot, writing into the tree) go through sudo
# when not run as root. /proc, a read-only /sys, /dev, /dev/pts and a private
# /dev/shm are mounted into the tree only while something runs inside, and are
# unmounted on every way out. Nothing in the tree is deleted while anything is
# mounted below it, and deletions never cross into another file system.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(cd "$script_dir/.." && pwd)

root=${DEBIAN13_ROOT:-/var/tmp/frost-debian13}
suite=trixie
chroot_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
src_inside=/root/src

log() { printf 'debian13: %s\n' "$*" >&2; }
die() { log "error: $*"; exit 2; }

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}" >&2
}

sudo_=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || die "not root and sudo is not installed"
  sudo_=(sudo)
fi
as_root() { "${sudo_[@]}" "$@"; }

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

# The tree's path goes into mountinfo comparisons and rm; keep it plain and
# absolute so that no quoting or escaping can make a check miss.
case $root in
  /*) ;;
  *) die "DEBIAN13_ROOT must be an absolute path: $root" ;;
esac
[[ $root =~ ^/[A-Za-z0-9._+/-]+$ ]] || die "DEBIAN13_ROOT has unusual characters: $root"
root=$(realpath -m "$root")
[ "$root" != / ] && [ "${#root}" -gt 4 ] || die "refusing to use $root as the tree"
parent=$(dirname "$root")
lock_file="$root.lock"

# --- package list and mirror ---------------------------------------------------

# The `packages=(...)` array of scripts/setup.sh, one name a line.
read_packages() {
  awk '
    /^packages=\(/ { inside = 1; sub(/^packages=\(/, "") }
    inside {
      sub(/#.*/, "")
      done = sub(/\).*/, "")
      n = split($0, w, /[ \t]+/)
      for (i = 1; i <= n; i++) if (w[i] ~ /^[a-z0-9][a-z0-9+.-]+$/) print w[i]
      if (done) exit
    }' "$script_dir/setup.sh"
}

mapfile -t packages < <(read_packages)
printf '%s\n' "${packages[@]}" | grep -qx libtcod-dev ||
  die "could not read the package list from scripts/setup.sh"

# The first mirror the host's apt sources use for the host's own release
# (not its -security or -updates suites), in either sources format.
host_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 0
  local lists=() debs=()
  [ -f /etc/apt/sources.list ] && lists+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && debs+=("$f"); done
  {
    [ ${#lists[@]} -eq 0 ] || awk -v want="$codename" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == want) print $i
      }' "${lists[@]}"
    # deb822: one stanza per paragraph; each file ends a paragraph.
    [ ${#debs[@]} -eq 0 ] || awk -v want="$codename" '
      function flush() {
        if ((" " types " ") ~ / deb / && enabled != "no" && (" " suites " ") ~ (" " want " ")) {
          split(uris, u, /[ \t]+/); if (u[1] != "") print u[1]
        }
        types = uris = suites = enabled = ""
      }
      FNR == 1 && NR > 1 { flush() }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { key = tolower($1); val = $0; sub(/^[^:]*:[ \t]*/, "", val) }
      key == "types:" { types = val }
      key == "uris:" { uris = val }
      key == "suites:" { suites = val }
      key == "enabled:" { enabled = tolower(val) }
      END { flush() }' "${debs[@]}"
  } | grep -E '^https?://' | grep -v 'snapshot\.debian\.org' | head -n 1 || true
}

mirror() {
  if [ -n "${DEBIAN13_MIRROR:-}" ]; then
    echo "$DEBIAN13_MIRROR"
    return
  fi
  # A snapshot mirror pins the host to a date; trixie from the same date would
  # not be Debian 13 as released, and its Release files have expired anyway.
  local m
  m=$(host_mirror)
  echo "${m:-http://deb.debian.org/debian}"
}

# --- mounts, processes and deletion --------------------------------------------

# Mount points at or below $1, deepest first.
mounts_under() {
  awk -v d="$1" '$5 == d || index($5, d "/") == 1 { print $5 }' /proc/self/mountinfo |
    sort -r -u
}

# Kills what is still running inside tree $1 (an Xvfb a test left behind, say):
# only processes whose root directory is the tree, which this script started.
kill_inside() {
  as_root bash -c '
    dir=$1
    list() {
      for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$dir" ] && echo "${p#/proc/}"
      done
      return 0
    }
    pids=$(list)
    [ -n "$pids" ] || exit 0
    echo "debian13: stopping what still runs inside: $(echo $pids)" >&2
    kill -TERM $pids 2>/dev/null || true
    for _ in $(seq 50); do
      pids=$(list); [ -n "$pids" ] || exit 0
      sleep 0.1
    done
    kill -KILL $pids 2>/dev/null || true
    sleep 0.5' _ "$1"
}

# Unmounts everything at or below $1.
unmount_all() {
  local dir=$1 m
  [ -n "$(mounts_under "$dir")" ] || return 0
  kill_inside "$dir"
  for _ in 1 2 3; do
    while read -r m; do
      [ -n "$m" ] || continue
      as_root umount "$m" 2>/dev/null || true
    done < <(mounts_under "$dir")
    [ -n "$(mounts_under "$dir")" ] || return 0
    kill_inside "$dir"
    sleep 1
  done
  # Last resort: detach what is still busy so the host is not left with it.
  while read -r m; do
    [ -n "$m" ] || continue
    log "warning: $m is busy; detaching it lazily"
    as_root umount -l "$m" || true
  done < <(mounts_under "$dir")
  if [ -n "$(mounts_under "$dir")" ]; then
    log "error: still mounted below $dir:"
    mounts_under "$dir" >&2
    return 1
  fi
}

# rm -rf that refuses to run while anything is mounted at or below its target
# and that never crosses into another file system.
safe_rm() {
  local path=$1
  # No [ -e ] test first: without root, /root inside the tree is not readable,
  # and a missing path is fine for rm -f anyway.
  case $path in
    "$root" | "$root"/* | "$root".new.*) ;;
    *) die "refusing to delete $path: not the tree or inside it" ;;
  esac
  if [ -n "$(mounts_under "$path")" ]; then
    log "error: refusing to delete $path; mounted below it:"
    mounts_under "$path" >&2
    exit 2
  fi
  as_root rm -rf --one-file-system -- "$path"
}

mount_inside() {
  if [ -n "$(mounts_under "$root")" ]; then
    log "error: already mounted below $root (left by a run that was killed?):"
    mounts_under "$root" >&2
    die "check nothing uses them, then: $0 umount"
  fi
  mounting=1
  as_root mount --bind /proc "$root/proc"
  as_root mount --make-private "$root/proc"
  as_root mount --bind /sys "$root/sys"
  as_root mount --make-private "$root/sys"
  as_root mount -o remount,bind,ro "$root/sys"
  as_root mount --bind /dev "$root/dev"
  as_root mount --make-private "$root/dev"
  as_root mount --bind /dev/pts "$root/dev/pts"
  as_root mount --make-private "$root/dev/pts"
  # A /dev/shm of its own: nothing the tests leave there reaches the host.
  as_root mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
  as_root mount --make-private "$root/dev/shm"
}

cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [ "${mounting:-0}" = 1 ]; then
    if ! unmount_all "$root" && [ "$rc" -eq 0 ]; then rc=1; fi
  fi
  if [ -n "${building:-}" ]; then
    unmount_all "$building" || true
    [ -n "$(mounts_under "$building")" ] || as_root rm -rf --one-file-system -- "$building"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# One user of the tree at a time: a second run waits for the first.
take_lock() {
  [ -d "$parent" ] || as_root mkdir -p "$parent"
  [ -e "$lock_file" ] || as_root touch "$lock_file"
  exec 9<"$lock_file"
  if ! flock -n 9; then
    log "waiting for another run on $root to finish"
    flock 9
  fi
}

# --- the tree ------------------------------------------------------------------

# Runs a command inside with a clean environment (mounts must be up). The lock
# stays outside, so nothing left running inside can hold it.
inside() {
  as_root chroot "$root" /usr/bin/env -i PATH="$chroot_path" HOME=/root LANG=C.UTF-8 \
    CI="${CI:-}" "$@" 9<&-
}

missing_packages() {
  local installed p
  installed=$(as_root chroot "$root" dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" \
    2>/dev/null || true)
  for p in "${packages[@]}"; do
    grep -qxF "$p install ok installed" <<<"$installed" || echo "$p"
  done
}

prepare_tmp() {
  # Each X server a test starts puts its socket here.
  as_root mkdir -p "$root/tmp/.X11-unix"
  as_root chmod 1777 "$root/tmp" "$root/tmp/.X11-unix"
}

make_tree() {
  local m t0 old
  m=$(mirror)
  for old in "$root".new.*; do
    [ -d "$old" ] || continue
    log "removing $old, left over from an interrupted build"
    unmount_all "$old"
    safe_rm "$old"
  done
  building=$(as_root mktemp -d "$root.new.XXXXXX")
  as_root chmod 0755 "$building"
  log "making a $suite tree from $m (${#packages[@]} packages) in $root"
  t0=$(now)
  as_root mmdebstrap --variant=apt --include="$(IFS=,; echo "${packages[*]}")" \
    --aptopt='Acquire::Retries "3"' \
    "$suite" "$building" "$m" </dev/null
  [ -z "$(mounts_under "$building")" ] || die "mmdebstrap left mounts below $building"
  as_root mv -T -- "$building" "$root"
  building=
  log "tree made in $(since "$t0")"
}

check_tree() {
  [ -f "$root/etc/os-release" ] && [ -x "$root/usr/bin/apt-get" ] ||
    die "$root exists but is no Debian tree; remove it with: $0 clean"
  local codename
  codename=$(. "$root/etc/os-release" && echo "${VERSION_CODENAME:-}")
  [ "$codename" = "$suite" ] ||
    die "$root holds Debian '$codename', not $suite; remove it with: $0 clean"
}

ensure_tree() {
  if [ -e "$root" ]; then
    check_tree
    local missing t0
    mapfile -t missing < <(missing_packages)
    if [ ${#missing[@]} -gt 0 ]; then
      log "installing into the tree: ${missing[*]}"
      t0=$(now)
      # A copy, not a link: the host's resolv.conf may point anywhere.
      as_root rm -f "$root/etc/resolv.conf"
      as_root cp -L /etc/resolv.conf "$root/etc/resolv.conf"
      mount_inside
      inside DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
      inside DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
      inside apt-get clean
      unmount_all "$root"
      mounting=0
      log "installed in $(since "$t0")"
    else
      log "reusing $root"
    fi
  else
    make_tree
  fi
  prepare_tmp
}

# Copies the working tree as git sees it (tracked and untracked files that are
# not ignored, so no build directories) into a fresh $src_inside.
copy_source() {
  local t0 files
  git -C "$repo_dir" rev-parse --git-dir >/dev/null 2>&1 || die "$repo_dir is not a git checkout"
  t0=$(now)
  [ -z "$(mounts_under "$root")" ] || die "something is mounted below $root"
  safe_rm "$root$src_inside"
  as_root mkdir -p "$root$src_inside"
  # Files deleted but not yet committed are still listed; leave them out.
  files=$(mktemp)
  git -C "$repo_dir" ls-files -co --exclude-standard -z |
    (cd "$repo_dir" && while IFS= read -r -d '' f; do
      if [ -e "$f" ] || [ -L "$f" ]; then printf '%s\0' "$f"; fi
    done) >"$files"
  tar -C "$repo_dir" --null --no-recursion -T "$files" -cf - |
    as_root tar -C "$root$src_inside" --no-same-owner -xf -
  log "copied $(tr -cd '\0' <"$files" | wc -c) files to $root$src_inside in $(since "$t0")"
  rm -f "$files"
}

# Unmounts after a run, turning a failure to unmount into a failure of the run.
end_run() {
  unmount_all "$root" || { [ "$rc" -ne 0 ] || rc=1; }
  mounting=0
}

cmd=${1:-}
[ $# -eq 0 ] || shift
case $cmd in
  root)
    take_lock
    ensure_tree
    ;;
  copy)
    take_lock
    ensure_tree
    copy_source
    ;;
  test)
    take_lock
    t_all=$(now)
    ensure_tree
    copy_source
    # Nothing from an earlier run (stale X sockets, locks) in /tmp.
    [ -z "$(mounts_under "$root/tmp")" ] || die "something is mounted below $root/tmp"
    as_root find "$root/tmp" -mindepth 1 -maxdepth 1 -xdev -exec rm -rf --one-file-system -- {} +
    prepare_tmp
    rc=0
    mount_inside
    log "libtcod inside: $(inside pkg-config --modversion libtcod)"
    log "running make test in $src_inside"
    t0=$(now)
    if [ ${#sudo_[@]} -eq 0 ]; then
      # In a process group of its own, waited for: a TERM or Ctrl-C to this
      # script is handled at once (cleanup stops what runs inside), instead
      # of after make has finished.
      set -m
      inside sh -c "cd $src_inside && exec make test" </dev/null &
      wait $! || rc=$?
      set +m
    else
      # In the foreground, where sudo can still ask for a password; Ctrl-C
      # reaches make directly.
      inside sh -c "cd $src_inside && exec make test" </dev/null || rc=$?
    fi
    log "make test exited with $rc after $(since "$t0") (whole run $(since "$t_all"))"
    end_run
    exit "$rc"
    ;;
  shell)
    take_lock
    ensure_tree
    [ $# -gt 0 ] || set -- bash -l
    rc=0
    mount_inside
    inside TERM="${TERM:-dumb}" sh -c 'cd /root/src 2>/dev/null || cd /root; exec "$@"' sh "$@" ||
      rc=$?
    end_run
    exit "$rc"
    ;;
  umount)
    take_lock
    unmount_all "$root"
    ;;
  clean)
    take_lock
    for old in "$root".new.*; do
      [ -d "$old" ] || continue
      safe_rm "$old"
    done
    safe_rm "$root"
    log "removed $root"
    ;;
  -h | --help | help)
    usage
    ;;
  *)
    usage
    exit 2
    ;;
esac
