#!/usr/bin/env bash
# Every engine figure beside the tool a user would pick instead, in one run, as ratios (ours over
# the peer's; below 1 is better). Kestrove's side is the app's own job path on a worker, timed
# inside the process (the app is running when a file is dropped, so loading its libraries is no
# part of a job); the peer's side is its whole command, as a user runs it. The runs of the two
# are interleaved and the medians compared.
#   bash bench/engines-compare.sh BUILD_DIR      (a build made with -DKESTROVE_BENCH=ON)
#   RUNS=9 to change the number of runs of each (default 7).
set -euo pipefail
build=$(cd "${1:?usage: engines-compare.sh BUILD_DIR}" && pwd)
runs=${RUNS:-7}
for tool in ffmpeg qpdf gs vips vipsthumbnail convert /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup --bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -g "$1" | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }'; }
rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 |"); }

# wall SECONDS-FILE COMMAND...: appends the command's wall time.
wall() {
  local into=$1; shift
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>>"$work/errors.txt" || true
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", e - s }' >> "$into"
}

# compare NAME PREPARE OURS-COMMAND PEER-COMMAND: interleaved runs, the job's own time of ours
# against the peer's wall time. PREPARE runs before each of both.
compare() {
  local name=$1 prepare=$2 ours=$3 peer=$4
  rm -f ours.t peer.t
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    KESTROVE_JOB_TIME=$work/ours.t eval "$ours" >/dev/null 2>>"$work/errors.txt" || true
    eval "$prepare"
    wall peer.t bash -c "$peer"
  done
  local a b
  a=$(median ours.t)
  b=$(median peer.t)
  row "$name" "$a s" "$b s" "$(ratio "$a" "$b")" "time"
}

echo "making the inputs…" >&2
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=60 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
  -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 160k -shortest clip.mp4
# Already small: 720p encoded harder than the compress preset would.
ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=60 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
  -c:v libx264 -preset medium -crf 30 -pix_fmt yuv420p -c:a aac -b:a 96k -shortest small.mp4
"$build/bench_pdf" make-texts texts 50
# A photo of 17.9 megapixels: gradients with grain.
vips xyz xy.v 5184 3456
vips gaussnoise noise.v 5184 3456 --mean 128 --sigma 18
vips linear xy.v scaled.v "0.049 0.0738" 0
vips bandjoin "scaled.v noise.v" rgb.v
vips cast rgb.v photo.v uchar
vips copy photo.v photo.jpg[Q=95]
rm -f ./*.v
vips crop photo.jpg camera.jpg 0 0 4000 3000
"$build/bench_pdf" make-scan scan.pdf 10
# ImageMagick's own program, not a wrapper that may stand before it on PATH.
magick=$(command -v convert-im6.q16 || command -v convert)

media=$build/bench_media
fresh='rm -rf out; mkdir out; cp clip.mp4 out/clip.mp4'
ff='ffmpeg -nostdin -hide_banner -loglevel error -y'
compare "trim 10-40 s (stream copy)" "$fresh" "$media trim out/clip.mp4 10 40" \
  "$ff -ss 10 -i out/clip.mp4 -map 0:V? -map 0:a? -c copy -t 30 -movflags +faststart out/peer.mp4"
compare "convert to MOV (stream copy)" "$fresh" "$media convert out/clip.mp4" \
  "$ff -i out/clip.mp4 -map 0:V? -map 0:a? -c copy -movflags +faststart out/peer.mov"
compare "extract sound (stream copy)" "$fresh" "$media sound out/clip.mp4" \
  "$ff -i out/clip.mp4 -vn -map 0:a -c:a copy out/peer.m4a"
# The answer "already as small as it gets" against the whole encode it used to wait for.
compare "compress video, already small (vs a whole encode)" 'rm -rf out; mkdir out; cp small.mp4 out/small.mp4' \
  "$media compress out/small.mp4" \
  "$ff -i out/small.mp4 -map 0:0 -vf scale=1280:720,setsar=1 -c:v libx264 -preset medium -crf 23 -pix_fmt yuv420p -map 0:1 -c:a aac -b:a 128k -movflags +faststart out/peer.mp4"

compare "merge 50 PDFs (200 pages)" 'rm -f ours.pdf qpdf.pdf' "$build/bench_pdf merge ours.pdf texts/*.pdf" \
  "qpdf --empty --pages texts/*.pdf -- qpdf.pdf"

compare "\"For the web\" recipe (17.9 MP JPEG)" 'rm -rf out; mkdir out' "$build/bench_recipe recipe photo.jpg out" \
  "vipsthumbnail photo.jpg -s 1600 -o out/vips.jpg[Q=92,strip]"
# Loss against a clean downscale of the whole picture: the recipe against one encode at its
# quality (vipsthumbnail's).
rm -rf out && mkdir out
"$build/bench_recipe" recipe photo.jpg out >/dev/null
vipsthumbnail photo.jpg -s 1600 -o out/vips.jpg[Q=92,strip]
ours_web=$(find out -name '*For the web*.jpg' | head -n 1)
width=$(vipsheader -f width "$ours_web"); height=$(vipsheader -f height "$ours_web")
vips resize photo.jpg clean.v "$(awk -v w="$width" 'BEGIN { print w / 5184 }')" --kernel lanczos3
vips extract_area clean.v clean2.v 0 0 "$width" "$height"
psnr() { # picture reference
  vips subtract "$1" "$2" d.v && vips multiply d.v d.v sq.v
  awk -v m="$(vips avg sq.v)" 'BEGIN { printf "%.2f", 10 * log(255 * 255 / m) / log(10) }'
}
ours_db=$(psnr "$ours_web" clean2.v)
vips_db=$(psnr out/vips.jpg clean2.v)
row "\"For the web\": PSNR against a clean downscale" "$ours_db dB" "$vips_db dB" \
  "$(awk -v a="$ours_db" -v b="$vips_db" 'BEGIN { printf "%+.2f dB", a - b }')" "quality"

# Peak memory of JPEG → PNG: the whole process, and what the job adds to the running app.
rm -f mem.ours mem.peer mem.job
for ((i = 0; i < runs; i++)); do
  rm -rf out && mkdir out && rm -f jt jt.base
  KESTROVE_JOB_TIME=$work/jt /usr/bin/time -f %M -o ours.m "$build/bench_pictures" convert photo.jpg out png >/dev/null
  cat ours.m >> mem.ours
  echo $(( $(cat ours.m) - $(cat jt.base) )) >> mem.job
  /usr/bin/time -f %M -o peer.m vips copy photo.jpg out/vips.png
  cat peer.m >> mem.peer
done
a=$(median mem.ours); b=$(median mem.peer); j=$(median mem.job)
row "JPEG → PNG peak memory, whole process" "$((a / 1024)) MB" "$((b / 1024)) MB" "$(ratio "$a" "$b")" "memory"
row "JPEG → PNG peak memory, the job alone" "$((j / 1024)) MB" "$((b / 1024)) MB" "$(ratio "$j" "$b")" "memory"

compare "HEIC encode (12 MP JPEG → HEIC)" 'rm -rf out; mkdir out' "$build/bench_pictures convert camera.jpg out heic" \
  "$magick camera.jpg -quality 92 out/im.heic"

# Compress PDF on a 10-page scan: time, and peak memory of the whole process and of the job.
compare "compress PDF, 10-page scan" 'rm -f ours.pdf gs.pdf' "$build/bench_pdf compress scan.pdf ours.pdf" \
  "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile=gs.pdf scan.pdf"
rm -f jt jt.base ours.pdf
KESTROVE_JOB_TIME=$work/jt /usr/bin/time -f %M -o ours.m "$build/bench_pdf" compress scan.pdf ours.pdf >/dev/null
/usr/bin/time -f %M -o peer.m gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile=gs.pdf scan.pdf
a=$(tail -n 1 ours.m); b=$(tail -n 1 peer.m); j=$((a - $(cat jt.base)))
row "compress PDF, scan: peak memory, whole process" "$((a / 1024)) MB" "$((b / 1024)) MB" "$(ratio "$a" "$b")" "memory"
row "compress PDF, scan: peak memory, the job alone" "$((j / 1024)) MB" "$((b / 1024)) MB" "$(ratio "$j" "$b")" "memory"
row "compress PDF, scan: size" "$(stat -c %s ours.pdf)" "$(stat -c %s gs.pdf)" "$(ratio "$(stat -c %s ours.pdf)" "$(stat -c %s gs.pdf)")" "size"

# Compress PDF on text PDFs Debian ships: result size against Ghostscript's pdfwrite.
for text in /usr/share/doc/libtasn1-doc/libtasn1.pdf /usr/share/doc/shared-mime-info/shared-mime-info-*.pdf; do
  [[ -f $text ]] || continue
  name=$(basename "$text" .pdf)
  rm -f ours.pdf gs.pdf
  /usr/bin/time -f %M -o ours.m "$build/bench_pdf" compress "$text" ours.pdf >/dev/null 2>&1 || true
  /usr/bin/time -f %M -o peer.m gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=gs.pdf "$text"
  original=$(stat -c %s "$text")
  ours_size=$([[ -f ours.pdf ]] && stat -c %s ours.pdf || echo "$original")
  row "compress text PDF $name ($original bytes): size" "$ours_size" "$(stat -c %s gs.pdf)" \
    "$(ratio "$ours_size" "$(stat -c %s gs.pdf)")" "size"
  row "compress text PDF $name: peak memory" "$(($(tail -n 1 ours.m) / 1024)) MB" "$(($(tail -n 1 peer.m) / 1024)) MB" \
    "$(ratio "$(tail -n 1 ours.m)" "$(tail -n 1 peer.m)")" "memory"
done

echo
echo "| work | Kestrove | peer | ratio | measure |"
echo "|---|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
echo
echo "$runs interleaved runs of each; medians. Peers: ffmpeg -c copy / a whole ffmpeg encode, qpdf --empty --pages,"
echo "vipsthumbnail -s 1600 [Q=92,strip], vips copy, ImageMagick's convert, gs -sDEVICE=pdfwrite (/ebook for the scan)."
