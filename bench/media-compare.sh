#!/usr/bin/env bash
# Runs Kestrove's video compress, convert, trim, fit and save-the-sound beside the ffmpeg command doing the
# same work with the same encoder settings, on one one-minute 1080p clip made here, and
# reports wall time and peak memory (/usr/bin/time -v) of each.
#   bash bench/media-compare.sh BUILD_DIR      (a build made with -DKESTROVE_BENCH=ON)
# Peak memory of a Kestrove run is the larger of the tool and the ffmpeg it starts (the
# rusage of waited-for children), so both columns measure the same thing.
set -euo pipefail
build=${1:?usage: media-compare.sh BUILD_DIR}
ours=$(realpath "$build/bench_media")
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing: bash scripts/setup --bench" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "making the one-minute 1080p clip..." >&2
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
  -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 160k -shortest clip.mp4

# measure NAME COMMAND...: one line "NAME|seconds|peak MB|result bytes" (the result is the
# newest file other than clip.mp4).
measure() {
  local name=$1; shift
  rm -rf out && mkdir out && cp clip.mp4 out/clip.mp4
  (cd out && /usr/bin/time -v "$@" > /dev/null 2> ../time.txt) || { cat time.txt >&2; exit 1; }
  local seconds rss result
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' time.txt)
  result=$(find out -maxdepth 1 -type f ! -name clip.mp4 -printf '%s\n' | head -n 1)
  echo "$name|$seconds|$rss|${result:-0}"
}

peer=(ffmpeg -nostdin -hide_banner -loglevel error -y)
# The plan Kestrove makes for 15 MB (94 % of the bits, sound capped at 128 kbit/s, 0.055 bits a
# pixel a frame): the same numbers for ffmpeg.
read -r vrate width height < <(awk 'BEGIN {
  b = 15000000 * 8 * 0.94 / 60; a = 0.12 * b; if (a > 128000) a = 128000; b -= a
  s = sqrt(b / (30 * 0.055) / (1920 * 1080)); if (s > 1) s = 1
  printf "%d %d %d\n", b, 2 * int(1920 * s * 0.5 + 0.5), 2 * int(1080 * s * 0.5 + 0.5) }')

rows=()
rows+=("$(measure 'compress 720p: Kestrove' "$ours" compress clip.mp4)")
rows+=("$(measure 'compress 720p: ffmpeg' "${peer[@]}" -i clip.mp4 -map 0:0 -vf scale=1280:720,setsar=1 -c:v libx264 \
  -preset medium -crf 23 -pix_fmt yuv420p -map 0:1 -c:a aac -b:a 128k -movflags +faststart peer.mp4)")
rows+=("$(measure 'convert to MOV: Kestrove' "$ours" convert clip.mp4)")
rows+=("$(measure 'convert to MOV: ffmpeg' "${peer[@]}" -i clip.mp4 -map '0:V?' -map '0:a?' -c copy -movflags +faststart \
  peer.mov)")
rows+=("$(measure 'trim 10-40 s: Kestrove' "$ours" trim clip.mp4 10 40)")
rows+=("$(measure 'trim 10-40 s: ffmpeg, stream copy' "${peer[@]}" -ss 10 -i clip.mp4 -map '0:V?' -map '0:a?' -c copy -t 30 \
  -movflags +faststart peer.mp4)")
rows+=("$(measure 'trim 10-40 s: ffmpeg, re-encoded' "${peer[@]}" -ss 10 -i clip.mp4 -map 0:0 -c:v libx264 -preset medium \
  -crf 18 -pix_fmt yuv420p -map 0:1 -c:a aac -b:a 192k -t 30 -movflags +faststart peer.mp4)")
rows+=("$(measure 'fit to 15 MB: Kestrove' "$ours" fit clip.mp4 15000000)")
rows+=("$(measure 'fit to 15 MB: ffmpeg, one encode' "${peer[@]}" -noautorotate -i clip.mp4 -map 0:0 \
  -vf "scale=$width:$height" -c:v libx264 -preset medium -profile:v high -b:v "$vrate" -pix_fmt yuv420p \
  -map 0:1 -c:a aac -b:a 128000 -ar 44100 -ac 2 -movflags +faststart peer.mp4)")
rows+=("$(measure 'save the sound (AAC): Kestrove' "$ours" sound clip.mp4)")
rows+=("$(measure 'save the sound (AAC): ffmpeg -c:a copy' "${peer[@]}" -i clip.mp4 -vn -map 0:a -c:a copy peer.m4a)")

echo
echo "| work | wall time (s) | peak memory (MB) | result (bytes) |"
echo "|---|---:|---:|---:|"
for row in "${rows[@]}"; do
  IFS='|' read -r name seconds rss bytes <<< "$row"
  echo "| $name | $seconds | $rss | $bytes |"
done
