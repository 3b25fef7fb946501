; A routine that reads a table, writes a byte and then jumps into the ROM.
        org 0C000h
main:   ld hl,table
        ld a,(hl)
        inc hl
        add a,(hl)
        ld (sum),a
        call 1234h
        ret
table:  db 3,4
sum:    db 0
