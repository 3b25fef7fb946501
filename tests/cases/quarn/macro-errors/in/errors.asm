two     macro a, b
        db a, b
        endm
none    macro
        nop
        endm
        two 1
        two 1, 2, 3
        NONE 5
        two
Two     macro x, y
        endm
loop    macro
        loop
        endm
        loop
        endm
open    macro
        db 1
