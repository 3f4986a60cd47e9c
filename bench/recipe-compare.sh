#!/usr/bin/env bash
# The built-in recipe ("For the web": longest side 1600 px, details removed, JPEG) on a
# 24-megapixel JPEG, against the same steps run as single tools one after the other, a plain
# copy of the photo (what the recipe adds by working on a copy), and vipsthumbnail doing the
# whole job in one pass. Wall time (hyperfine) and peak memory (/usr/bin/time -v).
#   bash bench/recipe-compare.sh BUILD_DIR      (a build made with -DKESTROVE_BENCH=ON)
set -euo pipefail
build=${1:?usage: recipe-compare.sh BUILD_DIR}
ours=$(cd "$build" && pwd)/bench_recipe
runs=${RUNS:-9}
for tool in vips vipsthumbnail hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup --bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A 24-megapixel photo-like JPEG: gradients with grain.
vips xyz xy.v 6000 4000
vips gaussnoise noise.v 6000 4000 --mean 128 --sigma 18
vips linear xy.v scaled.v "0.0425 0.06375" 0
vips bandjoin "scaled.v noise.v" rgb.v
vips cast rgb.v photo.v uchar
vips copy photo.v photo.jpg[Q=95]
rm -f ./*.v
ls -l photo.jpg

peak() { # peak resident set size in MB of one run
  rm -rf out && mkdir out
  /usr/bin/time -v "$@" 2> time.txt >/dev/null
  awk -F: '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' time.txt
}

hyperfine --warmup 1 --runs "$runs" --export-markdown times.md --prepare 'rm -rf out; mkdir out' \
  -n recipe "$ours recipe photo.jpg out" \
  -n "resize + convert" "$ours tools photo.jpg out" \
  -n "resize + details + convert" "$ours all photo.jpg out" \
  -n "copy" "cp photo.jpg out/copy.jpg" \
  -n vipsthumbnail "vipsthumbnail photo.jpg -s 1600 -o out/vips.jpg[Q=92,strip]" >/dev/null
cat times.md
printf '\npeak memory: recipe %s MB, resize + convert %s MB, resize + details + convert %s MB, vipsthumbnail %s MB\n' \
  "$(peak $ours recipe photo.jpg out)" "$(peak $ours tools photo.jpg out)" "$(peak $ours all photo.jpg out)" \
  "$(peak vipsthumbnail photo.jpg -s 1600 -o 'out/vips.jpg[Q=92,strip]')"
rm -rf out && mkdir out
"$ours" recipe photo.jpg out >/dev/null
printf 'recipe result: '; vipsheader out/*.jpg
