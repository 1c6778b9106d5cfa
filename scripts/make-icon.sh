#!/usr/bin/env bash
# Draws the application icon res/GLKelvane.ico (16x16 and 32x32): a grey head with dark strands
# falling from its crown. Run by hand when the picture changes; the .ico is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One large drawing, scaled down for each size so both look alike.
strands=()
for x0 in 84 104 128 152 172; do
  # Each strand leaves the crown and falls outwards past the side of the head.
  dx=$(( (x0 - 128) * 3 / 2 ))
  strands+=(-draw "path 'M $x0,64 C $((x0 + dx)),48 $((x0 + dx * 3 / 2)),100 $((x0 + dx * 3 / 2)),246'")
done
# The light comes from the upper left: the gradient's centre sits off the disc's.
convert -size 300x300 radial-gradient:'#f8f8f8-#303030' -crop 176x176+92+96 +repage "$work/shade.png"
convert -size 176x176 xc:black -fill white -draw 'circle 88,88 88,1' "$work/disc.png"
convert "$work/shade.png" "$work/disc.png" -alpha off -compose copy_opacity \
  -composite "$work/head.png"
convert -size 256x256 xc:none "$work/head.png" -geometry +40+60 -compose over -composite \
  -fill none -stroke '#1e2a6a' -strokewidth 16 -draw "stroke-linecap round" "${strands[@]}" \
  "$work/big.png"
convert "$work/big.png" -resize 32x32 "$work/32.png"
convert "$work/big.png" -resize 16x16 -sharpen 0x0.6 "$work/16.png"
convert "$work/16.png" "$work/32.png" res/GLKelvane.ico
identify res/GLKelvane.ico
