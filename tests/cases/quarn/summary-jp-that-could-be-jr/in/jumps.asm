; Every jp whose target a jr reaches is noted with its file and line; the
; image keeps every jp as written.
        org 0E46Fh
start:  jp start                ; to itself: in reach
        jp nz,near              ; the four conditions with a relative twin
        jp z,near
        JP NC,near
        Jp c,near
near:   jp po,start             ; no jr po
        jp pe,start             ; no jr pe
        jp (hl)                 ; no target
        include "more.asm"
        jp far1                 ; 127 on: the farthest jr
        jp far2                 ; 128 on: out of reach
        nop
back:   ds 122
far1:   nop
        ds 3
far2:   jp back                 ; 128 back: the farthest jr
        jp back                 ; 131 back: out of reach
        ret
