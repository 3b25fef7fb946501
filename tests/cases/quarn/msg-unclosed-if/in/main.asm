; Each file that ends inside a conditional names the line that opened it.
opener  macro
        ifndef DONE
        endm
        include "expanded.inc"
        if 1
        .IFDEF DONE
        nop
        endif
endif
        nop
