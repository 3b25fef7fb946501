        org 0C000h
        export start, value, later
start:  ld a, value
value   equ 42
count   .set 1
count   .set count+1
        db count
        export count, _QUARN
later:  dw later
