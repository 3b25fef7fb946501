; What a rept refuses: a negative count, a count not known in this pass,
; a variable that is no name, an endr of its own; and a file that ends
; inside a body.
        rept -1
        nop
        endr
        rept later
        nop
        endr
        rept 2, 5
        nop
        endr
        endr
        include "open.inc"
        nop
later   equ 2
