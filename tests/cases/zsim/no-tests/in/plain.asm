        org 0C000h
        ld a,1
        ret
