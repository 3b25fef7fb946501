; versions.asm: one source for every TI-81 ROM version
;
; The assembler predefines a symbol for the ROM version it assembles for
; (TI81_VER_1_1K, TI81_VER_1_6K, ...) and the version's number
; (TI81_VER_MAJOR, TI81_VER_MINOR, TI81_VER_SUFFIX); this program uses them
; to pick the memory map of that ROM. Assemble it with
;       quarn versions.asm          typing text and program files
;       quarn versions.asm -r       raw images, one per version

        ifdef TI81_VER_ANY
        error "This program depends on the ROM version: leave out -v any"
        endif

; The 1.0 and 1.1 ROMs lay out their RAM differently from the later ones.
        if TI81_VER_MAJOR == 1 && TI81_VER_MINOR <= 1
plotSScreen     equ 0E34Fh
program_area    equ 0EC44h      ; scratchMem+5
        else
plotSScreen     equ 0E7C3h
program_area    equ 0E474h      ; scratchMem+5
        endif

; fill: set count bytes from dest on to value (count at least 2)
fill    macro dest, count, value
        ld hl, dest
        ld de, dest+1
        ld bc, count-1
        ld (hl), value
        ldir
        endm

; pstr: a labelled run of bytes with its length in front
pstr    macro name, items...
name:   db name##_end - name - 1
        db items
name##_end:
        endm

        org program_area
start:  fill plotSScreen, 768, 0        ; clear the graph screen buffer
        ld hl, banner+1                 ; and show the banner at its top
        ld de, plotSScreen
        ld bc, banner_end - banner - 1
        ldir
        ld a, TI81_VER_MAJOR << 4 | TI81_VER_MINOR
        ret

        pstr banner, "ROM ", TI81_VER_MAJOR+'0', '.', TI81_VER_MINOR+'0', TI81_VER_SUFFIX-12

        align 16
table:  dw start, banner, plotSScreen
        ascis "end"
