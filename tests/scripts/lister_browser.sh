#!/bin/bash
# Renders an html listing of two programs with docs/lister.css in headless
# Chromium at 800, 1000 and 1400 px, twice: as tables in a page that links
# the stylesheet, and as lister's complete page (-p, with numbered rows,
# -n), which must open as it is, its stylesheet inlined and its title made
# from the program names. It checks the layout as rendered: every
# screen row is 16 cells wide or less, on one line, of cells of one width;
# no key name breaks across lines and no wrapped line of keys begins with
# ';'; rows whose keys take one or two lines are all of one height, and
# from 1000 px on no row takes more; both tables have the same width and
# the same column widths. A script in the page measures the rendered boxes
# and writes one line per check into the page, which --dump-dom prints after
# the page has loaded; the row numbers of the complete page count 1, 2 ...
# in each table, each on the line of its row. Printed to PDF, every program is on a page of its own
# and nothing is drawn in colour (no backgrounds).
# Arguments: the bin directory and the source directory. Exits 77 (skipped)
# where chromium is not installed, or after the screen checks passed where
# pdftoppm and pdftotext (poppler-utils) are missing for the print check.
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

# A second program, short and with short keys, that a layout sized by its
# content would give a narrower table. Then a program with wrapped strings, glyphs rendered with markup (sin^-1,
# 10^, Y1-On, pi), the longest tokens, codes without entry and an empty line.
python3 - "$work/short.prg" "$work/test.prg" <<'EOF'
import sys
def program(path, title, lines):
    data = bytes(sum((line + [0xEC] for line in lines), [])[:-1])
    name = bytes(letters(title)) + b"\x56" * (8 - len(title))
    checksum = sum(name + data) & 0xFFFF
    with open(path, "wb") as f:
        f.write(b"**TI81**\x00\x6e" + bytes([len(data) & 0xFF, len(data) >> 8]) + name + data
                + bytes([checksum & 0xFF, checksum >> 8]))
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
program(sys.argv[1], "SHORT", [[0xB7, 0x59], [0x10, 0x11]])
program(sys.argv[2], "BROWSER", lines)
EOF

# The second program holds codes without entry, so the run ends with status 1.
"$bin_dir/lister" -f html -o "$work/listing.html" "$work/short.prg" "$work/test.prg"
if [ $? != 1 ] || [ ! -s "$work/listing.html" ]; then
    echo "lister did not list the programs as expected"
    exit 1
fi
"$bin_dir/lister" -f html -p -n -o "$work/complete.html" "$work/short.prg" "$work/test.prg"
if [ $? != 1 ] || ! head -c 16 "$work/complete.html" | grep -q '^<!DOCTYPE html>' ||
   ! grep -q '^<title>SHORT, BROWSER</title>$' "$work/complete.html" ||
   grep -q '<link' "$work/complete.html"; then
    echo "lister -p did not write a complete page titled SHORT, BROWSER"
    exit 1
fi
# The complete page is opened from a directory without the stylesheet.
mkdir "$work/alone"
cp "$source_dir/docs/lister.css" "$work/lister.css"

# The measuring script, put before the end of the body.
cat > "$work/measure.html" <<'EOF'
<pre id="result"></pre>
<style>@media print { #result { display: none; } }</style>
<script>
window.addEventListener("load", function () {
  var lines = [];
  var near = function (a, b) { return Math.abs(a - b) <= 0.5; };
  // The screen column: cells of one width on one line, 16 at most.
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
      if (!near(box.width, cellWidth)) problems.push("cell width " + box.width);
      if (top === null) top = box.top;
      if (!near(box.top, top)) problems.push("cells on two lines");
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
  // The keystroke column: whole key names, no line that begins with ';',
  // and one row height for every row of one or two lines of keys.
  var heights = [];
  document.querySelectorAll("td.prgm-keystrokes").forEach(function (td, i) {
    var problems = [];
    var boxes = [];
    td.querySelectorAll("span").forEach(function (span) {
      var rects = span.getClientRects();
      if (rects.length !== 1) problems.push("key " + span.textContent + " broken");
      if (rects.length) boxes.push(rects[0]);
    });
    var tops = [];
    boxes.forEach(function (box) {
      if (!tops.some(function (t) { return near(t, box.top); })) tops.push(box.top);
    });
    td.childNodes.forEach(function (node) {
      if (node.nodeType !== Node.TEXT_NODE) return;
      for (var at = node.data.indexOf(";"); at >= 0; at = node.data.indexOf(";", at + 1)) {
        var range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        var mark = range.getBoundingClientRect();
        var middle = (mark.top + mark.bottom) / 2;
        var keyBefore = boxes.some(function (box) {
          return box.top < middle && middle < box.bottom && box.right <= mark.left + 0.5;
        });
        if (!keyBefore) problems.push("a line begins with ';'");
      }
    });
    if (tops.length > 2 && window.innerWidth >= 1000) problems.push(tops.length + " lines of keys");
    var height = td.parentNode.getBoundingClientRect().height;
    if (tops.length <= 2) heights.push(height);
    lines.push("KEYS " + i + " lines=" + tops.length + " " + (problems.length ? "BAD " + problems.join(", ") : "OK"));
  });
  var even = heights.every(function (h) { return near(h, heights[0]); });
  lines.push("HEIGHTS " + (even ? "OK" : "BAD " + heights.map(function (h) { return h.toFixed(1); }).join(" ")));
  // Every program's table: the same width and the same column widths.
  var shapes = [];
  document.querySelectorAll("table.prgm-listing").forEach(function (table) {
    var screen = table.querySelector("td.prgm-wrapped").getBoundingClientRect();
    var keys = table.querySelector("td.prgm-keystrokes").getBoundingClientRect();
    shapes.push([table.getBoundingClientRect().width, screen.width, keys.width]
                .map(function (w) { return w.toFixed(1); }).join(" "));
  });
  var same = shapes.every(function (s) { return s === shapes[0]; });
  lines.push("TABLES " + shapes.length + " " + (same ? "OK" : "BAD " + shapes.join(", ")));
  // Row numbers, where there are any: 1, 2 ... in every table, each
  // on the line of its row.
  var numbered = document.querySelectorAll("td.prgm-row").length;
  var numbers = [];
  document.querySelectorAll("table.prgm-listing").forEach(function (table) {
    table.querySelectorAll("td.prgm-row").forEach(function (td, i) {
      var row = td.parentNode.querySelector("td.prgm-wrapped").getBoundingClientRect();
      var box = td.getBoundingClientRect();
      if (td.textContent !== String(i + 1)) numbers.push("number " + td.textContent + " for row " + (i + 1));
      if (box.top < row.top - 0.5 || box.bottom > row.bottom + 0.5) numbers.push("number " + td.textContent + " off its row");
    });
  });
  lines.push("NUMBERS " + numbered + " " + (numbers.length ? "BAD " + numbers.join(", ") : "OK"));
  lines.push("WIDTH " + window.innerWidth);
  document.getElementById("result").textContent = lines.join("\n");
});
</script>
EOF
{
    printf '<!DOCTYPE html>\n<html><head><meta charset="utf-8">\n'
    printf '<link rel="stylesheet" href="lister.css"></head><body>\n'
    cat "$work/listing.html" "$work/measure.html"
    printf '</body></html>\n'
} > "$work/page.html"
sed '/^<\/body><\/html>$/d' "$work/complete.html" > "$work/alone/page.html"
{ cat "$work/measure.html"; printf '</body></html>\n'; } >> "$work/alone/page.html"

flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile")
if [ "$(id -u)" = 0 ]; then
    flags+=(--no-sandbox)
fi

# The rows the listing holds, counted in the html itself.
expected=$(grep -c '<td class="prgm-wrapped">' "$work/listing.html")
status=0
for page in page.html alone/page.html; do
for width in 800 1000 1400; do
    if ! timeout 120 "$browser" "${flags[@]}" --window-size=$width,900 --dump-dom \
            "file://$work/$page" > "$work/dom.html" 2> "$work/browser.log"; then
        echo "chromium failed:"
        tail -20 "$work/browser.log"
        exit 1
    fi
    result=$(sed -n '/<pre id="result">/,/<\/pre>/p' "$work/dom.html" | sed 's/<[^>]*>//g')
    echo "$result" | sed "s|^|$page $width px: |"
    fail() { echo "$page $width px: $1"; status=1; }
    echo "$result" | grep -qx "WIDTH $width" || fail "the page was not laid out $width px wide"
    echo "$result" | grep -qx "ROWS $expected" || fail "expected $expected measured rows"
    [ "$(echo "$result" | grep -c '^ROW [0-9]* cells=[0-9]* OK$')" = "$expected" ] ||
        fail "not every screen row was measured as 16 cells wide or less"
    [ "$(echo "$result" | grep -c '^KEYS [0-9]* lines=[0-9]* OK$')" = "$expected" ] ||
        fail "not every row of keys reads well"
    echo "$result" | grep -qx "HEIGHTS OK" || fail "rows of one or two lines of keys differ in height"
    echo "$result" | grep -qx "TABLES 2 OK" || fail "the two tables differ in their widths"
    if [ "$page" = page.html ]; then
        echo "$result" | grep -qx "NUMBERS 0 OK" || fail "rows numbered without -n"
    else
        echo "$result" | grep -qx "NUMBERS $expected OK" || fail "the rows are not numbered 1, 2 ... on their lines"
    fi
done
done

# Printed: one program per page, and no colour anywhere on the pages.
if ! command -v pdftoppm >/dev/null || ! command -v pdftotext >/dev/null; then
    echo "poppler-utils not installed: print check skipped"
    [ $status = 0 ] && exit 77
    exit $status
fi
if ! timeout 120 "$browser" "${flags[@]}" --no-pdf-header-footer \
        --print-to-pdf="$work/page.pdf" "file://$work/page.html" 2> "$work/browser.log"; then
    echo "chromium failed to print:"
    tail -20 "$work/browser.log"
    exit 1
fi
pages=0
for page in 1 2 3; do
    pdftotext -f $page -l $page "$work/page.pdf" "$work/page$page.txt" 2>/dev/null || break
    pages=$page
done
if [ $pages != 2 ]; then
    echo "print: $pages pages for two programs"
    status=1
elif ! grep -q 'Program: SHORT' "$work/page1.txt" || grep -q 'Program: BROWSER' "$work/page1.txt" ||
     ! grep -q 'Program: BROWSER' "$work/page2.txt"; then
    echo "print: the programs do not start pages of their own"
    status=1
fi
pdftoppm -r 40 "$work/page.pdf" "$work/print"
coloured=$(python3 - "$work"/print*.ppm <<'EOF'
import sys
# Pixels whose channels differ by more than a grey's antialiasing does.
count = 0
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    pixels = fields[4]
    for i in range(0, len(pixels) - 2, 3):
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        if max(r, g, b) - min(r, g, b) > 24:
            count += 1
print(count)
EOF
)
echo "print: $pages pages, $coloured coloured pixels"
if [ "$coloured" != 0 ]; then
    echo "print: the pages are drawn in colour"
    status=1
fi
exit $status
