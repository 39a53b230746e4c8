#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and only
# those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ make cmake pkg-config
  libtcod-dev libsdl2-dev
  googletest libgtest-dev libbenchmark-dev
  fontconfig fonts-dejavu-core
  console-setup-linux zlib1g-dev
  xvfb xauth xdotool x11-utils imagemagick libx11-dev
  python3
)
if [ "${1:-}" = "--with-debian13" ]; then
  packages+=(mmdebstrap debian-archive-keyring)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
