#!/bin/sh
# Installs what is needed, builds the three programs alone (optimised, with
# Debian's hardening flags; no tests, no benchmark) into ./build-package, and
# makes the Debian package vypusknik_<version>_<arch>.deb in the top folder, for
#   sudo apt install ./vypusknik_<version>_<arch>.deb
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DVYP_BUILD_TESTS=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/package/vypusknik_*.deb
(cd build-package && cpack -G DEB -B "$(pwd)/package" >/dev/null)
for deb in build-package/package/vypusknik_*.deb; do
    cp "$deb" .
    echo "Made $(basename "$deb")"
done
