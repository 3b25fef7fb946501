#!/bin/bash
# Cross-checks quarn's Z80 encodings against an independent Z80 assembler:
# the GNU assembler for Z80 (with objcopy), or pasmo when that is missing.
# The whole documented instruction set, every register and condition and a
# spread of immediates, displacements and relative offsets, is assembled
# with both and compared byte for byte. With the GNU assembler the
# undocumented instructions are compared as well. Where the two languages
# spell one encoding differently (quarn's "add ix,hl" is DDh 29h), each line
# gives both spellings: "quarn text|reference text". Then the spellings that
# users of other assemblers type (add ix,ix, a comment after ex af,af', ds
# with a fill value, incbin with an offset and a length) are compared with
# every reference installed, each with the lines it accepts.
# Arguments: the bin directory, the source directory. Exit 77: no reference
# (a failure under CI).
set -u
. "$(dirname "$0")/lib/skip.bash"
bin_dir=${1:?bin directory}
quarn="$(cd "$bin_dir" 2>/dev/null && pwd)/quarn"
if [ ! -x "$quarn" ]; then
    echo "z80_crosscheck: $quarn not found" >&2
    exit 1
fi

references=()
if command -v z80-unknown-coff-as >/dev/null 2>&1 && command -v z80-unknown-coff-objcopy >/dev/null 2>&1; then
    references+=(gnu)
fi
if command -v pasmo >/dev/null 2>&1; then
    references+=(pasmo)
fi
[ ${#references[@]} -gt 0 ] ||
    skip "z80_crosscheck: no reference Z80 assembler (binutils-z80 or pasmo) installed"
reference=${references[0]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

lines=()
add() { lines+=("$1"); }

r8="b c d e h l (hl) a"
r8_plain="b c d e h l a"
conditions="nz z nc c po pe p m"
index_operands="(ix+5) (iy-3) (ix+127) (iy-128) (ix+0)"

documented() {
    local r s c i b op n
    # 8-bit loads.
    for r in $r8; do
        for s in $r8; do
            [ "$r$s" = "(hl)(hl)" ] || add "ld $r,$s"
        done
        add "ld $r,5Ah"
    done
    add "ld a,0"
    add "ld b,0FFh"
    add "ld c,-1"
    add "ld (hl),-128"
    for r in $r8_plain; do
        for i in $index_operands; do
            add "ld $r,$i"
            add "ld $i,$r"
        done
    done
    add "ld (ix+7),0A5h"
    add "ld (iy-7),3"
    add "ld (ix+0),0"
    add "ld a,(bc)"
    add "ld a,(de)"
    add "ld a,(1234h)"
    add "ld (bc),a"
    add "ld (de),a"
    add "ld (0FFFFh),a"
    add "ld a,i"
    add "ld a,r"
    add "ld i,a"
    add "ld r,a"
    # 16-bit loads.
    for r in bc de hl sp ix iy; do
        add "ld $r,1234h"
        add "ld $r,(5678h)"
        add "ld (9ABCh),$r"
    done
    add "ld hl,0"
    add "ld de,-1"
    add "ld sp,hl"
    add "ld sp,ix"
    add "ld sp,iy"
    for r in bc de hl af ix iy; do
        add "push $r"
        add "pop $r"
    done
    # Exchange, block transfer and search.
    add "ex de,hl"
    add "ex af,af'"
    add "exx"
    add "ex (sp),hl"
    add "ex (sp),ix"
    add "ex (sp),iy"
    for op in ldi ldir ldd lddr cpi cpir cpd cpdr; do add "$op"; done
    # 8-bit arithmetic and logic.
    for op in add adc sbc; do
        for r in $r8; do add "$op a,$r"; done
        for i in $index_operands; do add "$op a,$i"; done
        add "$op a,12h"
        add "$op a,-2"
    done
    for op in sub and xor or cp; do
        for r in $r8; do add "$op $r"; done
        for i in $index_operands; do add "$op $i"; done
        add "$op 34h"
        add "$op 0"
    done
    for op in inc dec; do
        for r in $r8; do add "$op $r"; done
        for i in $index_operands; do add "$op $i"; done
        for r in bc de hl sp ix iy; do add "$op $r"; done
    done
    # General purpose and control.
    for op in daa cpl neg ccf scf nop halt di ei; do add "$op"; done
    add "im 0"
    add "im 1"
    add "im 2"
    # 16-bit arithmetic.
    for r in bc de hl sp; do
        add "add hl,$r"
        add "adc hl,$r"
        add "sbc hl,$r"
    done
    add "add ix,bc"
    add "add ix,de"
    add "add ix,hl|add ix,ix"
    add "add ix,sp"
    add "add iy,bc"
    add "add iy,de"
    add "add iy,hl|add iy,iy"
    add "add iy,sp"
    add "add ix,ix"
    add "add iy,iy"
    # Rotates and shifts.
    for op in rlca rla rrca rra rld rrd; do add "$op"; done
    for op in rlc rl rrc rr sla sra srl; do
        for r in $r8; do add "$op $r"; done
        for i in $index_operands; do add "$op $i"; done
    done
    # Bit set, reset and test.
    for op in bit set res; do
        for b in 0 1 2 3 4 5 6 7; do
            for r in $r8; do add "$op $b,$r"; done
            add "$op $b,(ix+$b)"
            add "$op $b,(iy-$b)"
        done
    done
    # Jumps, calls and returns.
    add "jp 1234h"
    add "jp 0"
    for c in $conditions; do
        add "jp $c,0ABCDh"
        add "call $c,4321h"
        add "ret $c"
    done
    add "jp (hl)"
    add "jp (ix)"
    add "jp (iy)"
    for n in +2 +0 -126 +129 +50 -50; do
        add "jr \$$n"
        add "djnz \$$n"
    done
    for c in nz z nc c; do
        add "jr $c,\$+10"
        add "jr $c,\$-20"
    done
    add "call 1234h"
    add "ret"
    add "reti"
    add "retn"
    for n in 0 8 10h 18h 20h 28h 30h 38h; do add "rst $n"; done
    # Input and output.
    add "in a,(0FEh)"
    add "out (12h),a"
    for r in $r8_plain; do
        add "in $r,(c)"
        add "out (c),$r"
    done
    for op in ini inir ind indr outi otir outd otdr; do add "$op"; done
}

# Undocumented instructions as the GNU assembler spells them for its "full" Z80.
undocumented() {
    local h r op i b
    for h in ixh ixl iyh iyl; do
        for op in add adc sbc; do add "$op a,$h"; done
        for op in sub and xor or cp inc dec; do add "$op $h"; done
        add "ld $h,7Eh"
        for r in a b c d e; do
            add "ld $r,$h"
            add "ld $h,$r"
        done
    done
    for h in ixh ixl; do for i in ixh ixl; do add "ld $h,$i"; done; done
    for h in iyh iyl; do for i in iyh iyl; do add "ld $h,$i"; done; done
    for r in $r8; do
        add "sll $r"
        add "sl1 $r|sll $r"
        add "slia $r|sll $r"
    done
    add "sll (ix+4)"
    add "sl1 (iy-4)|sll (iy-4)"
    add "in f,(c)"
    add "out (c),0"
    for op in rlc rl rrc rr sla sra srl sll; do
        for r in $r8_plain; do
            add "$op $r,(ix+6)|$op (ix+6),$r"
            add "$op $r,(iy-6)|$op (iy-6),$r"
        done
    done
    for op in set res; do
        for b in 0 3 7; do
            for r in $r8_plain; do
                add "$op $b,$r,(ix+$b)|$op $b,(ix+$b),$r"
                add "$op $b,$r,(iy-$b)|$op $b,(iy-$b),$r"
            done
        done
    done
}

# The spellings of other assemblers: instructions and data lines that quarn
# takes as they do. $1 names the reference; each line it does not accept is
# left out for it (pasmo has no incbin part and no ds.w).
spellings() {
    add "add ix,ix"
    add "ADD IY , IY"
    add "ex af,af' ; save the flags"
    add "EX AF,AF'; no blank before it"
    add "ds 16,0FFh"
    add "defs 3,12h"
    add "ds 2,-1"
    add "nop"
    if [ "$1" = gnu ]; then
        add "ds.w 3,1234h"
        add "incbin \"font.bin\",32,64"
        add "incbin \"font.bin\", 96"
    fi
    add "db 0AAh"
}

documented
[ "$reference" = gnu ] && undocumented

# quarn_text / reference_text of one line.
quarn_text() { printf '%s' "${1%%|*}"; }
reference_text() { printf '%s' "${1#*|}"; }

assemble_quarn() {   # $1: source, $2: output
    local log
    log=$("$quarn" "$1" -r -v 1.1K -o "$2" 2>&1)
    local status=$?
    if [ $status -ne 0 ] || printf '%s\n' "$log" | grep -q -e 'error:' -e 'warning:'; then
        printf '%s\n' "$log" >&2
        return 1
    fi
}

assemble_reference() {   # $1: source, $2: output; the reference in $reference
    if [ "$reference" = gnu ]; then
        z80-unknown-coff-as -march=z80+full -o "$2.o" "$1" && z80-unknown-coff-objcopy -O binary "$2.o" "$2"
    else
        pasmo "$1" "$2" >/dev/null
    fi
}

# Compares the lines with the reference in $reference, naming the lines
# whose bytes differ; $1 says what the lines are. False when any differs.
compare() {
    local what=$1 line failures=0
    : > all.asm
    : > all.s
    for line in "${lines[@]}"; do
        printf '\t%s\n' "$(quarn_text "$line")" >> all.asm
        printf '\t%s\n' "$(reference_text "$line")" >> all.s
    done
    echo "z80_crosscheck: ${#lines[@]} $what against the $reference reference"
    assemble_quarn all.asm all_quarn || { echo "z80_crosscheck: quarn failed on the $what" >&2; return 1; }
    assemble_reference all.s all.ref || { echo "z80_crosscheck: the reference failed on the $what" >&2; return 1; }
    if cmp -s all_quarn all.ref; then
        echo "z80_crosscheck: all $(stat -c %s all.ref) bytes agree"
        return 0
    fi
    # Find the lines that differ.
    for line in "${lines[@]}"; do
        rm -f one_quarn one.ref
        printf '\t%s\n' "$(quarn_text "$line")" > one.asm
        printf '\t%s\n' "$(reference_text "$line")" > one.s
        assemble_quarn one.asm one_quarn 2>/dev/null || : > one_quarn
        assemble_reference one.s one.ref 2>/dev/null || : > one.ref
        if ! cmp -s one_quarn one.ref; then
            echo "MISMATCH: '$(quarn_text "$line")': quarn $(od -An -tx1 one_quarn | tr -s ' \n' ' ')/ reference $(od -An -tx1 one.ref | tr -s ' \n' ' ')"
            failures=$((failures + 1))
        fi
    done
    echo "z80_crosscheck: $failures of the $what differ" >&2
    return 1
}

# The file that the incbin lines take parts of: the bytes 0 to 99.
for i in $(seq 0 99); do printf "\\$(printf %03o "$i")"; done > font.bin

status=0
compare instructions || status=1
for reference in "${references[@]}"; do
    lines=()
    spellings "$reference"
    compare "spellings of other assemblers" || status=1
done
exit $status
