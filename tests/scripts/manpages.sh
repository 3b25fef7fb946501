#!/usr/bin/env bash
# Checks the manual pages in docs/: each page must format without a single
# warning, and the OPTIONS section of each program's page must document
# exactly the options that the built program's own usage text names.
# Arguments: the bin directory and the source directory. Exits 77 when no
# man-page formatter (groff or mandoc) is installed.
set -u
bin=${1:?usage: manpages.sh BIN_DIR SOURCE_DIR}
src=${2:?usage: manpages.sh BIN_DIR SOURCE_DIR}
docs=$src/docs
failed=0
# The programs run in an empty directory of their own, so that nothing they
# might write lands in the tree; the bin directory is made absolute first.
[ -d "$bin" ] && bin=$(cd "$bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    failed=1
}

if command -v groff >/dev/null 2>&1; then
    formatter=groff
elif command -v mandoc >/dev/null 2>&1; then
    formatter=mandoc
else
    echo "SKIP: neither groff nor mandoc is installed" >&2
    exit 77
fi

# Lints one page; prints the formatter's complaints.
lint() {
    local page=$1 out rc
    if [ "$formatter" = groff ]; then
        out=$(groff -man -ww -z "$page" 2>&1)
        rc=$?
    else
        out=$(mandoc -T lint -W warning "$page" 2>&1)
        rc=$?
    fi
    if [ $rc -ne 0 ] || [ -n "$out" ]; then
        fail "$page does not format cleanly:"
        printf '%s\n' "$out" >&2
    fi
}

# Formats a page as plain text with very long lines, so that every paragraph
# is one line and only the tags of option lists begin with a '-'.
render() {
    if [ "$formatter" = groff ]; then
        groff -man -Tascii -rLL=2000n -P-cbou "$1" 2>/dev/null
    else
        mandoc -T ascii -O width=1000 "$1" 2>/dev/null | sed 's/.\x08//g'
    fi
}

# The OPTIONS section of a rendered page.
options_section() {
    awk '/^OPTIONS$/ { on = 1; next } /^[A-Z][A-Z ]*$/ { on = 0 } on'
}

# Option letters named in a usage text: a '-' and one letter, at the start
# of a line, after a blank or after '['.
usage_options() {
    grep -oE '(^|[[:space:][])-[A-Za-z]([^A-Za-z0-9]|$)' |
        sed -E 's/^[^-]*-([A-Za-z]).*/\1/' | sort -u
}

# Option letters that head an entry of a rendered OPTIONS section.
documented_options() {
    grep -oE '^ {7}-[A-Za-z]([^A-Za-z0-9]|$)' |
        sed -E 's/^ *-([A-Za-z]).*/\1/' | sort -u
}

# The usage text of one program: everything from the line that begins with
# "Usage:" on, from the program's standard error and standard output.
usage_of() {
    local program=$1
    shift
    if [ ! -x "$bin/$program" ]; then
        echo "missing"
        return
    fi
    (cd "$work" && timeout 10 "$bin/$program" "$@" </dev/null 2>&1) |
        awk '/^Usage:/ { on = 1 } on'
}

for page in quarn lister packager kernelpack zsim; do
    if [ ! -f "$docs/$page.1" ]; then
        fail "docs/$page.1 is missing"
    fi
done
for page in "$docs"/*.1; do
    [ -f "$page" ] && lint "$page"
done

# How each program is made to print its usage text: quarn prints it when
# run without arguments; lister and packager print it after an unknown
# option.
check_program() {
    local program=$1
    shift
    local page=$docs/$program.1 usage wanted have letter
    [ -f "$page" ] || return
    usage=$(usage_of "$program" "$@")
    if [ "$usage" = missing ]; then
        fail "$bin/$program is not built"
        return
    fi
    if [ -z "$usage" ]; then
        fail "'$program${*:+ $*}' printed no usage text (no line beginning with 'Usage:'); cannot tell which options it accepts"
        return
    fi
    wanted=$(printf '%s\n' "$usage" | usage_options)
    if [ -z "$wanted" ]; then
        fail "the usage text of $program names no options:"
        printf '%s\n' "$usage" >&2
        return
    fi
    have=$(render "$page" | options_section | documented_options)
    for letter in $wanted; do
        if ! printf '%s\n' "$have" | grep -qx -- "$letter"; then
            fail "$program accepts -$letter (usage text) but docs/$program.1 does not document it under OPTIONS"
        fi
    done
    for letter in $have; do
        if ! printf '%s\n' "$wanted" | grep -qx -- "$letter"; then
            fail "docs/$program.1 documents -$letter under OPTIONS, but the usage text of $program does not name it"
        fi
    done
}

check_program quarn
check_program lister '-?'
check_program packager '-?'
check_program zsim

# kernelpack takes no options: its page must not list any.
if [ -f "$docs/kernelpack.1" ]; then
    extra=$(render "$docs/kernelpack.1" | options_section | documented_options)
    if [ -n "$extra" ]; then
        fail "docs/kernelpack.1 lists options, but kernelpack takes none: $extra"
    fi
fi

if [ $failed -ne 0 ]; then
    exit 1
fi
echo "manual pages: all formatted cleanly and document every option"
