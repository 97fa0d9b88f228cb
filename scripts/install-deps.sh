#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; skips what is there.
set -euo pipefail
PKGS=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libicu-dev
      fonts-wqy-microhei fonts-arphic-uming poppler-utils unzip
      libreoffice-calc libreoffice-core libreoffice-dev
      ccache xvfb xauth imagemagick locales)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
