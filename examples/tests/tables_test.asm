; tables_test.asm: the tests of the lookup tables (tables.asm), for zsim.
;
;       zsim tables_test.asm -v any --test

        include <check.inc>
        include "../tables.asm"

test_square_of_5:
        ld a,5
        call square
        check_a 25
        ret
test_square_of_15:
        ld a,15
        call square
        check_a 225
        ret
test_square_masks_high_bits:    ; only the low four bits count
        ld a,0F3h
        call square
        check_a 9
        ret
test_strings:
        check_byte title, 11
        check_text title + 1, "SQUARES 0-?"
        check_byte empty, 0
        check_word pointers + 2, squares
        ret
