; The check macros are found with no -I and no check.inc anywhere near.
        org 0C000h
        include <check.inc>
add3:   add a,b
        add a,c
        ret
test_add3:
        ld a,1
        ld b,2
        ld c,3
        call add3
        check_a 6
        ret
