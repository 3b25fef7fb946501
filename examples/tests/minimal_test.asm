; minimal_test.asm: the tests of the bit counter (minimal.asm), for zsim.
;
;       zsim minimal_test.asm -v any --test

        include <check.inc>
        include "../minimal.asm"

count   macro byte, bits        ; the count of one byte value
        ld a,byte
        ld (value),a
        call start
        check_byte result, bits
        check_a bits
        endm

test_as_assembled:              ; the byte the program holds, A5h
        call start
        check_byte result, 4
        ret
test_none:
        count 0, 0
        ret
test_all:
        count 0FFh, 8
        ret
test_ends:
        count 81h, 2
        ret
