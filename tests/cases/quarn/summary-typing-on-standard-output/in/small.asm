; Typed from standard output: the summary still counts the keys.
        org 0E46Fh              ; scratchMem on the newer ROMs
        ld a,42
        ret
