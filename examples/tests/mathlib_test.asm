; mathlib_test.asm: the tests of mul8 (mathlib.asm), for zsim.
;
;       zsim mathlib_test.asm -v any --test

        include <check.inc>
        include "../mathlib.asm"

test_small:                     ; 6 * 7
        ld h,6
        ld e,7
        call mul8
        check_hl 42
        ret
test_largest:                   ; 255 * 255 fills 16 bits
        ld h,255
        ld e,255
        call mul8
        check_hl 0FE01h
        ret
test_by_zero:
        ld h,200
        ld e,0
        call mul8
        check_hl 0
        check_b 0               ; the loop ran all eight turns
        ret
test_keeps_e:                   ; D is cleared, E is left as it was
        ld h,3
        ld e,99
        call mul8
        check_de 99
        ret
