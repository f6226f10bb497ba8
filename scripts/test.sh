#!/bin/sh
# Installs what is needed, builds and runs every test headless.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen QTEST_FUNCTION_TIMEOUT=120000 ctest --output-on-failure -j"$(nproc)"
