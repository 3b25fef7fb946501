; The last test forgets its ret: it fails instead of passing.
        org 0C000h
        include <check.inc>
test_first:
        ld a,2
        check_a 2
        ret
test_last:
        ld a,3
        check_a 3
