; -t on the lines a macro call or a rept expands to: the calling line
; shows their total (both paths where a conditional one is among them),
; each body line of a rept its time in one turn.
        org 0C000h
twice   macro r
        inc r
        inc r
        endm
pair    macro
        twice b
        jr nz,$
        db 0C9h                 ; data: no time
        endm
        twice a
        pair
        rept 3
        ld (hl),a
        inc hl
        endr
        rept 2
        twice c
        nop
        endr
        ret
