; operands out of range and bad values are found in the final pass
        org 0C000h
start:  ld a,256
        jr $+130
        djnz $-127
        rst 9
        bit 8,a
        ld (ix+128),0
        jp (start)
        sub a,5
        ld b,1/0
        ld c,undefined
