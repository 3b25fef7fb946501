; high and low: bits 8 to 15 and 0 to 7 of a value, in any case, with or
; without blanks before the '(', wherever an expression stands; a name
; without '(' after it is a label as before.
        org 9000h
table:  ld a,high(table+1234h)
        ld b,LOW (table)
        ld c,low(-1)
        ld hl,high(5)*256 + Low(0FFFFh)
        ld (ix+low(105h)),high(-1)
        db ~low(1), -high(100h), high(later)
        dw high(table) << 8 | low(table)
high    equ 7
        db high, high+1
later   equ 0ABCDh
