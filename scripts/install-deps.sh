#!/bin/sh
# Installs the Debian 12 packages the build, the tests and the program need,
# and generates the Russian locale the tests run under (ru_RU.UTF-8).
# Does nothing when they are all present.
set -eu
PKGS="build-essential cmake pkg-config qt6-base-dev qt6-base-private-dev qt6-translations-l10n libsqlite3-dev sqlite3 libxlsxwriter-dev mdbtools-dev xvfb xauth python3-openpyxl fonts-dejavu-core fonts-liberation2 libpq-dev postgresql locales"
# Making and checking the Debian package.
PKGS="$PKGS dpkg-dev lintian file binutils desktop-file-utils"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends $missing
fi
# The locale the tests that claim Russian settings need; they fail without it.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
