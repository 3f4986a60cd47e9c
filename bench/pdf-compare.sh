#!/usr/bin/env bash
# Compares Kestrove's PDF tools with the tools people use instead, on the same inputs made here:
#   merging 50 PDFs            with  qpdf --empty --pages
#   compressing a photo PDF, a scan and the text PDFs Debian ships  with  Ghostscript's /ebook setting
#   making a 10-page scan searchable  with  ocrmypdf (English and Turkish)
# Reports time (hyperfine for the merge, /usr/bin/time otherwise), result size and peak memory.
#   bash bench/pdf-compare.sh BUILD_DIR      (a build made with -DKESTROVE_BENCH=ON)
set -euo pipefail
build=${1:?usage: pdf-compare.sh BUILD_DIR}
ours=$build/bench_pdf
for tool in qpdf gs ocrmypdf hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/setup --bench" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Nothing but the display the tools never show: the app's own code path, as the app runs it,
# with no environment that would tune its libraries for it.
export QT_QPA_PLATFORM=offscreen

measure() { # label, output file, command...
  local label=$1 out=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
  read -r seconds kilobytes < "$work/time.txt"
  printf '| %-34s | %8.2f s | %8.1f MB | %10s bytes |\n' "$label" "$seconds" "$(awk -v k="$kilobytes" 'BEGIN { print k / 1024 }')" \
    "$(stat -c %s "$out")"
}

echo "making the inputs…"
"$ours" make-texts texts 50
"$ours" make-photos photos.pdf 8
"$ours" make-scan scan.pdf 10
inputs=(texts/*.pdf)

echo
echo "## Merging 50 PDFs of 4 pages"
hyperfine --warmup 1 --runs 10 --export-markdown merge.md \
  "$ours merge ours-merged.pdf ${inputs[*]}" \
  "qpdf --empty --pages ${inputs[*]} -- qpdf-merged.pdf" >/dev/null
cat merge.md
printf '\n| tool | time | peak memory | result |\n|---|---|---|---|\n'
measure "Kestrove merge" ours-merged.pdf "$ours" merge ours-merged.pdf "${inputs[@]}"
measure "qpdf --empty --pages" qpdf-merged.pdf qpdf --empty --pages "${inputs[@]}" -- qpdf-merged.pdf
printf 'pages: ours %s, qpdf %s\n' "$(qpdf --show-npages ours-merged.pdf)" "$(qpdf --show-npages qpdf-merged.pdf)"
# What each costs before it merges anything: a process that loads every library of the app
# against the qpdf command. The app pays it once, when it starts, not per merge.
echo
echo "Starting up: merging two 4-page PDFs"
hyperfine --warmup 1 --runs 10 --export-markdown start.md \
  "$ours merge ours-two.pdf ${inputs[0]} ${inputs[1]}" \
  "qpdf --empty --pages ${inputs[0]} ${inputs[1]} -- qpdf-two.pdf" >/dev/null
cat start.md

echo
echo "## Compressing a PDF of 8 photographs at 300 dpi ($(stat -c %s photos.pdf) bytes)"
printf '\n| tool | time | peak memory | result |\n|---|---|---|---|\n'
measure "Kestrove compress" ours-small.pdf "$ours" compress photos.pdf ours-small.pdf
measure "gs -dPDFSETTINGS=/ebook" gs-small.pdf gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite \
  -dPDFSETTINGS=/ebook -sOutputFile=gs-small.pdf photos.pdf

echo
echo "## Compressing the 10-page scan ($(stat -c %s scan.pdf) bytes)"
printf '\n| tool | time | peak memory | result |\n|---|---|---|---|\n'
measure "Kestrove compress" ours-scan-small.pdf "$ours" compress scan.pdf ours-scan-small.pdf
measure "gs -dPDFSETTINGS=/ebook" gs-scan-small.pdf gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite \
  -dPDFSETTINGS=/ebook -sOutputFile=gs-scan-small.pdf scan.pdf

# Real text PDFs that nobody here made, where Debian has them.
for text in /usr/share/doc/libtasn1-doc/libtasn1.pdf /usr/share/doc/shared-mime-info/shared-mime-info-*.pdf; do
  [[ -f $text ]] || continue
  name=$(basename "$text" .pdf)
  echo
  echo "## Compressing the text PDF $name ($(stat -c %s "$text") bytes)"
  printf '\n| tool | time | peak memory | result |\n|---|---|---|---|\n'
  measure "Kestrove compress" "ours-$name.pdf" "$ours" compress "$text" "ours-$name.pdf" \
    || echo "| Kestrove compress | (kept nothing: $(tail -n 1 "$work/err.txt")) | | |"
  measure "gs -dPDFSETTINGS=/ebook" "gs-$name.pdf" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite \
    -dPDFSETTINGS=/ebook -sOutputFile="gs-$name.pdf" "$text"
done

echo
echo "## Making a 10-page scan searchable ($(stat -c %s scan.pdf) bytes)"
printf '\n| tool | time | peak memory | result |\n|---|---|---|---|\n'
measure "Kestrove make searchable" ours-searchable.pdf "$ours" searchable scan.pdf ours-searchable.pdf
measure "ocrmypdf -l eng+tur" ocr-searchable.pdf ocrmypdf -q -l eng+tur scan.pdf ocr-searchable.pdf
measure "ocrmypdf -l eng+tur --output-type pdf" ocr-plain.pdf ocrmypdf -q -l eng+tur --output-type pdf scan.pdf ocr-plain.pdf
# What a reader finds in each: the words Qt Pdf extracts, and how many of them are words the
# scan was printed with.
for f in ours-searchable.pdf ocr-plain.pdf; do
  "$ours" text "$f" | tr -s '[:space:][:punct:]' '\n' | tr '[:upper:]' '[:lower:]' | grep -v '^$' > "$f.words" || true
  printf '%s: %s words, %s of them printed words\n' "$f" "$(wc -l < "$f.words")" \
    "$(grep -cxE 'kestrove|dial|page|merge|quiet|river|stone|window|letter|garden|number|yellow|market|bridge|morning|paper|simple|travel' "$f.words" || true)"
done
