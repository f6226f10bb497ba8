#!/bin/sh
# Installs what is needed, builds, and starts the program in ~/Vypusknik on a
# demo store (made there the first time).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
root="$(pwd)"
mkdir -p "$HOME/Vypusknik"
cd "$HOME/Vypusknik"
[ -e BD.sqlite ] || "$root/build/tools/vypusknik-store" create --demo BD.sqlite
exec "$root/build/vypusknik"
