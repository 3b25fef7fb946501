; An index register added to itself, in the spelling of other assemblers
; and in this one's: both give the same bytes, in any case.
        org 0C000h
        add ix,ix       ; DD 29
        add iy,iy       ; FD 29
        ADD IX , IX
        Add iY,Iy
        add ix,hl       ; DD 29 as well
        add iy,hl       ; FD 29
        add ix,bc
        add iy,sp
