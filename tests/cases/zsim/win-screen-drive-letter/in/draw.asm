; Draws a diagonal line into plotSScreen (E7C3h on ROM 2.0V) and a frame
; row at the top.
        org 0C000h
        ld hl,0E7C3h
        ld b,12
top:    ld (hl),0FFh
        inc hl
        djnz top
        ld hl,0E7C3h
        ld de,13                ; one row down, one byte right
        ld b,8
diag:   ld (hl),80h
        add hl,de
        djnz diag
        ret
