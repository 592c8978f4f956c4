#!/usr/bin/env bash
# Installs the Debian 12 packages the program and its tests need (only what is missing).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev libzip-dev libxlsxwriter-dev
          libcurl4-openssl-dev libssl-dev openssl libpugixml-dev libgtest-dev libbenchmark-dev python3-pyftpdlib python3-openssl xvfb xauth
          qt6-translations-l10n xdg-utils ca-certificates ccache)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
