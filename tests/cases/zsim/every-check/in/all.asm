; Every macro of check.inc once where it holds (test_hold) and once where
; it does not (test_fail): the second prints one line per macro.
        org 0C000h
        include <check.inc>

setup:  ld bc,0102h
        ld de,0304h
        ld hl,data
        ld ix,0A0Bh
        ld iy,0C0Dh
        ld a,80h
        or a                    ; S, not Z, P/V odd parity: clear, no carry
        ret

test_hold:
        call setup
        check_b 1
        check_c 2
        check_d 3
        check_e 4
        check_h data >> 8
        check_l data & 0FFh
        check_a 80h
        check_f 80h
        check_bc 0102h
        check_de 0304h
        check_hl data
        check_ix 0A0Bh
        check_iy 0C0Dh
        check_sp 0FFFEh
        check_af 8080h
        check_flags CHK_S | CHK_Z, CHK_S
        check_nz
        check_nc
        check_m
        check_po
        check_byte data, 'a'
        check_word data, 'b' << 8 | 'a'
        check_bytes data, same, 3
        check_text data, "abc"
        scf
        check_cy
        xor a
        check_z
        check_p
        check_pe
        ret

test_fail:
        call setup
        check_b 9
        check_c 9
        check_d 9
        check_e 9
        check_h 9
        check_l 9
        check_a 9
        check_f 9
        check_bc 9
        check_de 9
        check_hl 9
        check_ix 9
        check_iy 9
        check_sp 9
        check_af 9
        check_flags CHK_S | CHK_Z, CHK_Z
        check_z
        check_cy
        check_p
        check_pe
        check_byte data, 'x'
        check_word data, 'x'
        check_bytes data, other, 3
        check_text data, "abd"
        ret

data:   db "abc"
same:   db "abc"
other:  db "abd"
