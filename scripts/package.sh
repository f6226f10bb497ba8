#!/bin/sh
# Installs what is needed, builds, and makes the Debian package
# vypusknik_<version>_<arch>.deb in the top folder, for
#   sudo apt install ./vypusknik_<version>_<arch>.deb
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
(cd build && cpack -G DEB -B "$(pwd)/package" >/dev/null)
for deb in build/package/vypusknik_*.deb; do
    cp "$deb" .
    echo "Made $(basename "$deb")"
done
