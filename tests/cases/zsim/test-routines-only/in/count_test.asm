; Only routines are tests: not the local labels inside them, not data.
        org 0C000h
        include <check.inc>
count:                          ; A = the number of set bits of B
        xor a
.next:  srl b
        adc a,0
        inc b
        dec b
        jr nz,.next
        ret
test_loop:
        ld hl,test_table
        ld c,0
.again: ld b,(hl)
        call count
        add a,c
        ld c,a
        inc hl
        ld a,l
        cp low(test_table + 3)
        jr nz,.again
        ld a,c
        check_a 4
        ret
test_single:
        ld b,80h
        call count
        check_a 1
        ret
test_table:
        db 1,2,3
test_text:      db "no test", 0
