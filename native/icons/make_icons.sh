#!/usr/bin/env bash
# Regenerates every product icon file from the vector drawing icon.svg:
#   src/icon.png              1024 x 1024 RGBA, shown by the page
#   native/icons/icon.png     256 x 256 RGBA
#   native/icons/icon-16.png  16 x 16 RGBA, the window icon's raw pixels
#   native/icons/icon.ico     16, 32, 48 and 256 px, each stored as an RGBA PNG
#   native/icons/icon.icns    16 to 512 px
# Tools (Debian packages): rsvg-convert (librsvg2-bin), icotool (icoutils),
# png2icns (icnsutils); optipng, when present, shrinks the PNG files losslessly.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for tool in rsvg-convert icotool png2icns; do
  command -v "$tool" >/dev/null || { echo "make_icons.sh: $tool is missing" >&2; exit 1; }
done

# Each size is rendered from the vector source rather than scaled down from the
# large bitmap, so the small sizes stay sharp.
for size in 16 32 48 128 256 512 1024; do
  rsvg-convert --width "$size" --height "$size" --keep-aspect-ratio \
    --background-color none "$here/icon.svg" -o "$tmp/icon-$size.png"
  if command -v optipng >/dev/null; then
    # -nc/-nb keep the colour type: every file stays 8-bit RGBA.
    optipng -quiet -o2 -nc -nb -strip all "$tmp/icon-$size.png"
  fi
done

cp "$tmp/icon-1024.png" "$root/src/icon.png"
cp "$tmp/icon-256.png" "$here/icon.png"
cp "$tmp/icon-16.png" "$here/icon-16.png"

icotool --create --output="$here/icon.ico" \
  --raw="$tmp/icon-16.png" --raw="$tmp/icon-32.png" \
  --raw="$tmp/icon-48.png" --raw="$tmp/icon-256.png"

png2icns "$here/icon.icns" \
  "$tmp/icon-16.png" "$tmp/icon-32.png" "$tmp/icon-48.png" \
  "$tmp/icon-128.png" "$tmp/icon-256.png" "$tmp/icon-512.png" >/dev/null
