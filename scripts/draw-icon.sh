#!/usr/bin/env bash
# Renders the program's icon at the sizes a desktop asks for, from the paths of its SVG drawing
# (ImageMagick draws SVG path data itself, so no SVG renderer is needed).
# Usage: draw-icon.sh [folder holding tarnwick.svg]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
assets=${1:-$here/desktop/src/desktop-ui/Assets}
svg=$assets/tarnwick.svg

mapfile -t fills < <(sed -n 's/.*<path fill="\([^"]*\)" d="\([^"]*\)".*/\1/p' "$svg")
mapfile -t paths < <(sed -n 's/.*<path fill="\([^"]*\)" d="\([^"]*\)".*/\2/p' "$svg")
[ "${#paths[@]}" -gt 0 ] || { echo "draw-icon: no paths in $svg" >&2; exit 1; }

for size in 16 24 32 48 64 128 256; do
  # Drawn 8 times larger, then reduced, for smooth edges at every size.
  big=$((size * 8))
  scale=$(awk "BEGIN { print $big / 24 }")
  draw=()
  for i in "${!paths[@]}"; do
    draw+=(-fill "${fills[$i]}" -draw "scale $scale,$scale path '${paths[$i]}'")
  done
  convert -size "${big}x${big}" xc:none "${draw[@]}" -filter Box -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "$assets/tarnwick-$size.png"
done
