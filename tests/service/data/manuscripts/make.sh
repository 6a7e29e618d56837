#!/usr/bin/env bash
# Remakes the manuscripts of the import tests with LibreOffice (libreoffice-writer-nogui): each
# .fodt or .html here becomes the .docx beside it, as LibreOffice writes it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for src in "$here"/*.fodt; do
  { cat "$here/head.inc"; cat "$src"; } > "$work/$(basename "$src")"
done
cp "$here"/*.html "$work/"
cd "$work"
HOME="$work" soffice --headless --convert-to docx:"MS Word 2007 XML" --outdir "$here" ./*.fodt
HOME="$work" soffice --headless --infilter="HTML (StarWriter)" --convert-to docx:"MS Word 2007 XML" --outdir "$here" ./*.html
