#!/bin/sh
# Draws the program's icon (data/vypusknik.svg) as the PNG files in
# data/icons, which the windows carry (Qt reads PNG without an SVG plugin) and
# the package installs beside the SVG. Run it after changing the SVG
# (needs rsvg-convert: librsvg2-bin).
set -eu
cd "$(dirname "$0")/.."
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" data/vypusknik.svg -o "data/icons/vypusknik-$size.png"
done
