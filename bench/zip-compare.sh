#!/usr/bin/env bash
# Zips a folder of 1000 small files with Kestrove's archiver and with `zip -r`, and reports
# time (hyperfine), archive size and that both archives test clean.
#   bash bench/zip-compare.sh BUILD_DIR      (a build made with -DKESTROVE_BENCH=ON)
set -euo pipefail
build=${1:?usage: zip-compare.sh BUILD_DIR}
ours=$build/bench_zip
command -v zip >/dev/null || { echo "zip is missing: bash scripts/setup --bench" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is missing: bash scripts/setup --bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Folder"
for i in $(seq 1 1000); do
  # Small text files of a few hundred bytes each, not all alike.
  printf 'file %d\n%s\n' "$i" "$(seq "$i" $((i + 40)) | tr '\n' ' ')" > "$work/Folder/note-$i.txt"
done
cd "$work"

hyperfine --warmup 2 --runs 15 --export-markdown "$work/times.md" \
  --prepare 'rm -f ours.zip' "$ours Folder ours.zip" \
  --prepare 'rm -f peer.zip' 'zip -r -q peer.zip Folder'
rm -f ours.zip peer.zip
"$ours" Folder ours.zip && zip -r -q peer.zip Folder
unzip -tq ours.zip
unzip -tq peer.zip
echo
cat "$work/times.md"
echo
printf 'archive size: ours %s bytes, zip -r %s bytes; entries: ours %s, zip -r %s\n' \
  "$(stat -c %s ours.zip)" "$(stat -c %s peer.zip)" \
  "$(unzip -Z1 ours.zip | wc -l)" "$(unzip -Z1 peer.zip | wc -l)"
