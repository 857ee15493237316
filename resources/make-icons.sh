#!/usr/bin/env bash
# Renders the program's icon (qwj2-loader.svg, a chip receiving a download
# arrow on a blue tile) in every size the window icon set and the desktop's
# icon theme use. Run it again after changing the drawing; the PNGs are
# committed. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
im=convert
command -v magick >/dev/null 2>&1 && im="magick"

for size in 16 32 48 64 96 128 256; do
    # Rendered large and scaled down, as the small sizes look best that way.
    rsvg-convert -w 512 -h 512 qwj2-loader.svg |
        $im png:- -filter Lanczos -resize ${size}x${size} -strip \
            -define png:exclude-chunks=date,time "PNG32:qwj2-loader-$size.png"
done
echo "icons written in $(pwd)"
