#!/bin/sh
# Installs the Debian 12 packages the build, the tests and the program need.
# Does nothing when they are all present.
set -eu
PKGS="build-essential cmake pkg-config qt6-base-dev libsqlite3-dev sqlite3 libxlsxwriter-dev mdbtools-dev xvfb xauth python3-openpyxl fonts-dejavu-core fonts-liberation2 libpq-dev postgresql"
# Making and checking the Debian package.
PKGS="$PKGS dpkg-dev lintian file binutils desktop-file-utils"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends $missing
