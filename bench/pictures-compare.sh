#!/usr/bin/env bash
# Converts, compresses and resizes the same large JPEG and PNG with Kestrove's picture engine,
# with the vips commands (vips copy, vipsthumbnail, vips resize) and with ImageMagick's
# `convert`, at the same quality, and reports wall time (hyperfine) and peak memory
# (/usr/bin/time -v) of each, with the size of what each wrote.
#   bash bench/pictures-compare.sh BUILD_DIR      (a build made with -DKESTROVE_BENCH=ON)
set -euo pipefail
build=${1:?usage: pictures-compare.sh BUILD_DIR}
ours=$(cd "$build" && pwd)/bench_pictures
runs=${RUNS:-7}
# ImageMagick's own binary, not any wrapper earlier on the PATH.
magick=/usr/bin/convert
for tool in vips vipsthumbnail $magick hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup --bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A 24-megapixel photo-like JPEG and a 12-megapixel PNG: gradients with grain.
vips xyz xy.v 6000 4000
vips gaussnoise noise.v 6000 4000 --mean 128 --sigma 18
vips linear xy.v scaled.v "0.0425 0.06375" 0
vips bandjoin "scaled.v noise.v" rgb.v
vips cast rgb.v photo.v uchar
vips copy photo.v photo.jpg[Q=95]
vips resize photo.v half.v 0.7071
vips copy half.v picture.png
rm -f ./*.v
export VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-}
ls -l photo.jpg picture.png
vipsheader photo.jpg picture.png

mkdir -p out
# name | our command | vips command | ImageMagick command
tasks=(
  "PNG to JPEG (quality 92)|$ours convert picture.png out jpg|vips copy picture.png out/vips.jpg[Q=92]|$magick picture.png -quality 92 out/im.jpg"
  "JPEG compress small (1600 px, quality 50)|$ours compress photo.jpg out small|vipsthumbnail photo.jpg -s 1600 -o out/vips.jpg[Q=50]|$magick photo.jpg -resize 1600x1600 -quality 50 out/im.jpg"
  "JPEG resize 50 % (quality 90)|$ours resize photo.jpg out 50|vips resize photo.jpg out/vips.jpg[Q=90] 0.5|$magick photo.jpg -resize 50% -quality 90 out/im.jpg"
)

peak() { # peak resident set size in MB of one run
  /usr/bin/time -v "$@" 2> time.txt >/dev/null
  awk -F: '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' time.txt
}

for task in "${tasks[@]}"; do
  IFS='|' read -r title mine vipscmd imcmd <<<"$task"
  echo
  echo "## $title"
  hyperfine --warmup 1 --runs "$runs" --export-markdown times.md --prepare 'rm -rf out; mkdir out' \
    -n kestrove "$mine" -n vips "$vipscmd" -n imagemagick "$imcmd" >/dev/null
  cat times.md
  rm -rf out && mkdir out
  m1=$(peak $mine); m2=$(peak $vipscmd); m3=$(peak $imcmd)
  printf '\npeak memory: kestrove %s MB, vips %s MB, imagemagick %s MB\n' "$m1" "$m2" "$m3"
  printf 'output sizes: '
  for f in out/*; do printf '%s %s bytes; ' "$(basename "$f")" "$(stat -c %s "$f")"; done
  echo
done
