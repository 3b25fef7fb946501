; Six bytes of code and a work area of 100 bytes after them: the work area
; is not typed, but the program takes its room in RAM, so OP1-OP5 (50
; bytes) is too small.
        org 0E315h
start:  ld hl,buf
        ld (hl),a
        inc hl
        ret
buf:    ds 100
