#!/usr/bin/env bash
# Installs the Debian packages the build and the program need and, unless
# given --program (scripts/run.sh), those the tests need too, with the locale
# de_DE.UTF-8 (the tests' decimal comma); skips what is there. Each change to
# the machine is said before it is made; as anyone but root it goes through
# sudo. Where packages are missing and sudo cannot be used (no sudo command,
# or one that may not run here or would ask for a password with nobody at a
# terminal to give it), it prints the one apt-get install line to hand an
# administrator and ends with status 3, changing nothing.
#
#   scripts/install-deps.sh [--program]
set -euo pipefail
# The build's and the program's (the build configures with the test and
# benchmark libraries; the program prints with the Chinese fonts, shows Qt's
# own dialogs in Chinese and opens exported workbooks with LibreOffice Calc).
PROGRAM_PKGS=(cmake g++ make pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
              libicu-dev libssl-dev libxlsxwriter-dev
              fonts-wqy-microhei fonts-arphic-uming qt6-translations-l10n xdg-utils
              libreoffice-calc libreoffice-core libreoffice-l10n-zh-cn)
# The tests' only.
TEST_PKGS=(poppler-utils unzip xvfb xauth imagemagick locales openbox
           dosfstools fusefat   # the save tests on a FAT image mounted in user space
           bindfs               # ... and on a mount that shows every file with one owner and mode
           acl e2fsprogs)       # setfacl, getfacl, chattr: the tests of shared folders and rights
tests=1
case ${1:-} in
  --program) tests=0 ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--program]" >&2; exit 2 ;;
esac
PKGS=("${PROGRAM_PKGS[@]}")
WHAT="the build and the program"
if [ "$tests" = 1 ]; then
  PKGS+=("${TEST_PKGS[@]}")
  WHAT="the build, the program and the tests"
fi

# One query for every package: a machine that has them all is done at once.
installed=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Package}\n' "${PKGS[@]}" 2>/dev/null |
              awk -F'|' '$1 ~ /^ii/ { printf "%s ", $2 }' || true) "
missing=()
for p in "${PKGS[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done

# The tests' locale with a decimal comma (below).
need_locale=0
if [ "$tests" = 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then need_locale=1; fi

# How this account changes the machine, looked at only where something is to
# be changed: root itself; anyone else through sudo where it may be used here,
# without a password, or with the password of the person at the terminal (sudo
# asks for it there, never on a pipe). NO_SUDO says why it cannot.
SUDO=()
NO_SUDO=""
if [ "$(id -u)" -ne 0 ] && { [ ${#missing[@]} -gt 0 ] || [ "$need_locale" = 1 ]; }; then
  if ! command -v sudo >/dev/null 2>&1; then
    NO_SUDO="there is no sudo command"
  elif sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
  elif ! { : </dev/tty; } 2>/dev/null; then
    NO_SUDO="sudo asks for a password and there is no terminal to give it on"
  else
    SUDO=(sudo)
  fi
fi
# Asks for the password at the terminal where sudo needs it; false, with
# NO_SUDO set, when sudo does not let the person in.
sudo_ready() {
  [ -z "$NO_SUDO" ] || return 1
  [ "${SUDO[*]}" = sudo ] || return 0
  sudo -v && return 0
  NO_SUDO="sudo did not let $(id -un) in"
  return 1
}

if [ ${#missing[@]} -gt 0 ]; then
  if [ -z "$NO_SUDO" ]; then
    echo "install-deps.sh: installing with ${SUDO:+sudo }apt-get the packages $WHAT need" \
         "that this machine lacks: ${missing[*]}"
  fi
  if ! sudo_ready; then
    echo "install-deps.sh: this machine lacks packages $WHAT need: ${missing[*]}." >&2
    echo "install-deps.sh: as $(id -un) they cannot be installed from here ($NO_SUDO); nothing was changed." \
         "Ask an administrator to run, as root:" >&2
    echo "apt-get install --no-install-recommends ${missing[*]}"
    exit 3
  fi
  "${SUDO[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
# A locale with a decimal comma, so the tests can show that numbers written to
# files and read from formulas do not follow the process locale.
if [ "$need_locale" = 1 ]; then
  if ! sudo_ready; then
    echo "install-deps.sh: the locale de_DE.UTF-8 is missing and cannot be added from here ($NO_SUDO);" \
         "the decimal-comma tests will be skipped (an administrator adds it to /etc/locale.gen and runs locale-gen)" >&2
  elif [ -f /etc/locale.gen ] && command -v locale-gen >/dev/null; then
    echo "install-deps.sh: adding the locale de_DE.UTF-8 to /etc/locale.gen and running ${SUDO:+sudo }locale-gen" \
         "(the tests' decimal comma)"
    if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      "${SUDO[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
      echo "de_DE.UTF-8 UTF-8" | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${SUDO[@]}" locale-gen >/dev/null || echo "locale-gen failed; decimal-comma tests will be skipped" >&2
  fi
fi
