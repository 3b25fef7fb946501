; a name without a value: the note gives the closest defined one
        org 9100h
cell:   db 0
main:
.loop:  ld a,(cel)              ; a letter dropped
        djnz .lop               ; a local label of this scope, by its own name
        ld a,(Cell)             ; case differs
other:
.loop:  jp main.lop             ; a local label of another scope, by its full name
        ld a,(TI81_VER_MAJR)    ; a predefined symbol
        ld a,(zebra)            ; nothing close: no note
