#!/usr/bin/env bash
# Draws the program's icon (a chip receiving a download arrow on a blue
# tile) and writes it in every size the window icon set uses. Run it again
# after changing the drawing; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
im=convert
command -v magick >/dev/null 2>&1 && im="magick"

master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# 512 x 512 master, drawn once and scaled down.
pins=""
for i in 0 1 2 3 4; do
    x=$((176 + i * 40))
    pins+=" rectangle $x,212 $((x + 16)),236 rectangle $x,420 $((x + 16)),444"
    y=$((252 + i * 34))
    pins+=" rectangle 132,$y 156,$((y + 14)) rectangle 356,$y 380,$((y + 14))"
done

$im -size 512x512 xc:none \
    \( -size 464x464 gradient:'#2f6fd6-#12306e' \
       \( -size 464x464 xc:none -fill white -draw "roundrectangle 0,0 463,463 88,88" \) \
       -alpha off -compose CopyOpacity -composite \) \
    -geometry +24+24 -compose Over -composite \
    -fill '#d9e2ef' -draw "$pins" \
    -fill '#1b1f27' -stroke '#d9e2ef' -strokewidth 10 \
    -draw "roundrectangle 156,236 356,420 18,18" \
    -stroke none -fill '#d9e2ef' -draw "circle 186,266 196,266" \
    -fill '#ffb020' -stroke '#1b1f27' -strokewidth 8 \
    -draw "polygon 224,52 288,52 288,148 336,148 256,232 176,148 224,148" \
    -stroke none -fill '#ffb020' \
    -draw "rectangle 212,336 300,352" \
    "$master"

for size in 16 32 48 64 96 128 256; do
    $im "$master" -filter Lanczos -resize ${size}x${size} -strip \
        -define png:exclude-chunks=date,time "qwj2-loader-$size.png"
done
echo "icons written in $(pwd)"
