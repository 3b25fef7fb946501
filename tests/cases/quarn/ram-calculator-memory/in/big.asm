; 2500 bytes of code: the typed program, 4451 characters of one byte each,
; is far larger than the calculator's 2400 bytes of memory for programs.
        org 0E34Fh
        nolist
        rept 2500
        nop
        endr
