; add_to_total reads total, which nothing has set: with RAM zeroed the test
; passes by luck, with RAM filled it fails, as on the calculator.
        org 0C000h
        include <check.inc>
total   equ 0D000h
add_to_total:                   ; total += A
        ld hl,total
        add a,(hl)
        ld (hl),a
        ret
test_add:
        ld a,5
        call add_to_total
        check_byte total, 5
        ret
