; Z80 instructions: forms, fields, forward references and relative jumps
        org 0C000h
start:  ld a,(ix+5)
        LD HL,1234H
        ld (iy-1),7
        jr nz,start
        djnz next
        ex af,af'
        bit 3,(iy-2)
        set 7,a,(ix+1)
        ld ix,(far)
        ld (far),de
next:   rst 38h
        jp (hl)
        call far
        add ix,hl
        sll b
        in a,(c)
        ld ixh,ixl
        jr $
far     equ 0ABCDh
