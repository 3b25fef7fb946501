; relative jumps whose targets are out of reach: each gets the absolute
; jump to write instead
        org 9100h
back:   ds 126
        jr nz,back              ; -128: still in reach
        jr nz,back              ; -130
        jr far                  ; +204
        djnz back               ; -134
        djnz $+200              ; counts from $, which the longer code would move
        ds 200
far:    ret
