; rept: a counted variable, nesting, no turns, \@ per turn, macro calls
; and includes in a body, a rept in a macro, and labels in a body that move
; between passes (the ds before them is known from the second pass on).
        org 9000h
        ds pad
size    equ 3
table:  rept size, i
        db i * 2
        endr
        rept 2, i
        rept 2, j
        db i * 16 + j
        endr
        endr
        rept 0
        nop
        endr
        rept 2
w\@:    djnz w\@
        jr w\@
        endr
twice   macro v
        rept 2
        db v
        endr
        endm
        rept 2, k
        twice k + 7
        include "part.inc"
        endr
        db i, j, k
        dw w_11, w_12        ; every expansion and turn of the pass counts
pad     equ 2
