; A rept opened by a macro expansion, whose endr is missing: it takes the
; rest of the file, and the endr in the first column is a label.
rows    macro count
        rept count
        endm
        rows 3
        nop
.ENDR
        ret
