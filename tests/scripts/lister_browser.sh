#!/bin/bash
# Renders an html listing with docs/lister.css in headless Chromium and
# checks the program column as laid out: every row is 16 cells wide or
# less, its cells sit on one line, and the cells have one width. A script
# in the page measures the rendered cells and writes one line per row into
# the page, which --dump-dom prints after the page has loaded.
# Arguments: the bin directory and the source directory. Exits 77 (skipped)
# where chromium is not installed.
set -u
bin_dir=$1
source_dir=$2

browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
    echo "chromium not installed: skipped"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program with wrapped strings, glyphs rendered with markup (sin^-1,
# 10^, Y1-On, pi), the longest tokens, codes without entry and an empty line.
python3 - "$work/test.prg" <<'EOF'
import sys
def letters(text):
    return [0x56 if c == " " else ord(c) + 0x18 for c in text]
lines = [
    [0xB7, 0x2C] + letters("HELLO WORLD") + [0x2C],
    [0x39, 0x37, 0xCC, 0x99, 0x33, 0x8A, 0x48, 0x4F, 0x22, 0x2C, 0x27, 0x56, 0x1B, 0x84, 0x2A],
    [0xAF, 0xE4, 0xAF, 0xE4],
    [0xA2, 0xFF, 0x00, 0xB7, 0xA2],
    [],
    [0x10 + i % 10 for i in range(15)],
]
data = bytes(sum((line + [0xEC] for line in lines), [])[:-1])
name = bytes(letters("BROWSER")) + b"\x56"
checksum = sum(name + data) & 0xFFFF
with open(sys.argv[1], "wb") as f:
    f.write(b"**TI81**\x00\x6e" + bytes([len(data) & 0xFF, len(data) >> 8]) + name + data
            + bytes([checksum & 0xFF, checksum >> 8]))
EOF

# The program holds codes without entry, so the run ends with status 1.
"$bin_dir/lister" -f html -o "$work/listing.html" "$work/test.prg"
if [ $? != 1 ] || [ ! -s "$work/listing.html" ]; then
    echo "lister did not list the program as expected"
    exit 1
fi
cp "$source_dir/docs/lister.css" "$work/lister.css"

{
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8">\n'
    printf '<link rel="stylesheet" href="lister.css"></head><body>\n'
    cat "$work/listing.html"
    cat <<'EOF'
<pre id="result"></pre>
<script>
window.addEventListener("load", function () {
  var lines = [];
  var rows = document.querySelectorAll("td.prgm-wrapped");
  var cellWidth = null;
  rows.forEach(function (td, i) {
    var cells = td.querySelectorAll("tt");
    var problems = [];
    if (cells.length > 16) problems.push("more than 16 cells");
    var top = null, left = null, right = null;
    cells.forEach(function (tt) {
      var box = tt.getBoundingClientRect();
      if (cellWidth === null) cellWidth = box.width;
      if (Math.abs(box.width - cellWidth) > 0.5) problems.push("cell width " + box.width);
      if (top === null) top = box.top;
      if (Math.abs(box.top - top) > 0.5) problems.push("cells on two lines");
      left = left === null ? box.left : Math.min(left, box.left);
      right = right === null ? box.right : Math.max(right, box.right);
    });
    var width = cells.length ? (right - left) / cellWidth : 0;
    if (width > 16.01) problems.push("row " + width.toFixed(2) + " cells wide");
    var column = td.getBoundingClientRect().width;
    if (cellWidth !== null && column < 16 * cellWidth) problems.push("column narrower than 16 cells");
    lines.push("ROW " + i + " cells=" + cells.length + " " + (problems.length ? "BAD " + problems.join(", ") : "OK"));
  });
  lines.push("ROWS " + rows.length);
  document.getElementById("result").textContent = lines.join("\n");
});
</script>
</body></html>
EOF
} > "$work/page.html"

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
if [ "$(id -u)" = 0 ]; then
    flags+=(--no-sandbox)
fi

if ! timeout 120 "$browser" "${flags[@]}" --dump-dom "file://$work/page.html" \
        > "$work/dom.html" 2> "$work/browser.log"; then
    echo "chromium failed:"
    tail -20 "$work/browser.log"
    exit 1
fi

# The rows the listing holds, counted in the html itself.
expected=$(grep -c '<td class="prgm-wrapped">' "$work/listing.html")
result=$(sed -n '/<pre id="result">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
echo "$result"

status=0
if ! echo "$result" | grep -qx "ROWS $expected"; then
    echo "expected $expected measured rows"
    status=1
fi
if [ "$(echo "$result" | grep -c '^ROW [0-9]* cells=[0-9]* OK$')" != "$expected" ]; then
    echo "not every row was measured as 16 cells wide or less"
    status=1
fi
exit $status
