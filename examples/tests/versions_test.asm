; versions_test.asm: the tests of versions.asm, for zsim, on one ROM
; version of each memory map:
;
;       zsim versions_test.asm -v 1.1K --test
;       zsim versions_test.asm -v 2.0V --test

        include <check.inc>
        include "../versions.asm"

test_clears_the_screen:         ; everything after the banner is cleared
        fill plotSScreen, 768, 0FFh
        call start
        check_byte plotSScreen + 8, 0
        check_byte plotSScreen + 767, 0
        ret
test_shows_the_banner:
        call start
        check_text plotSScreen, "ROM "
        check_byte plotSScreen + 4, TI81_VER_MAJOR + '0'
        check_byte plotSScreen + 6, TI81_VER_MINOR + '0'
        check_a TI81_VER_MAJOR << 4 | TI81_VER_MINOR
        ret
test_banner_length:
        check_byte banner, 8
        ret
