; a divisor defined further down reads 0 before the final pass
        org 0C000h
x       equ 10/y
        ld a,x
        ld b,x*2
y       equ 2
