#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; skips what is there.
# Adds the locale de_DE.UTF-8 where it is missing (the tests' decimal comma). Each change to
# the machine is said before it is made; as anyone but root it goes through sudo.
set -euo pipefail
PKGS=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libicu-dev libssl-dev
      fonts-wqy-microhei fonts-arphic-uming poppler-utils unzip
      libreoffice-calc libreoffice-core libreoffice-l10n-zh-cn xdg-utils libxlsxwriter-dev pkg-config
      ccache xvfb xauth imagemagick locales qt6-translations-l10n openbox
      dosfstools fusefat   # the save tests on a FAT image mounted in user space
      bindfs               # ... and on a mount that shows every file with one owner and mode
      acl e2fsprogs)       # setfacl, getfacl, chattr: the tests of shared folders and rights
# One query for every package: a machine that has them all is done at once.
installed=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "${PKGS[@]}" 2>/dev/null |
              awk -F'|' '$1 ~ /^ii/ { printf "%s ", $2 }' || true) "
missing=()
for p in "${PKGS[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps.sh: installing with ${SUDO:+sudo }apt-get the packages the build, the program and the tests need" \
       "that this machine lacks: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so the tests can show that numbers written to
# files and read from formulas do not follow the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    echo "install-deps.sh: adding the locale de_DE.UTF-8 to /etc/locale.gen and running ${SUDO:+sudo }locale-gen" \
         "(the tests' decimal comma)"
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      echo "de_DE.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
    $SUDO locale-gen >/dev/null || echo "locale-gen failed; decimal-comma tests will be skipped" >&2
  fi
fi
