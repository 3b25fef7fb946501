        org 0C000h
        jp main
        include <check.inc>
mul8:                           ; HL = H * E (unsigned 8-bit)
        ld d,0
        ld l,d
        ld b,8
mul8_loop:
        add hl,hl
        jr nc,mul8_skip
        add hl,de
mul8_skip:
        djnz mul8_loop
        ret
main:   ld h,6
        ld e,7
        call mul8
        ret
test_mul8:
        ld h,6
        ld e,7
        call mul8
        check_hl 42
        check_d 0
        check_z
        ret
test_bad:
        ld h,3
        ld e,3
        call mul8
        check_hl 10
        ld hl,msg
        check_text msg, "hello"
        check_byte msg, 'h'
        ret
test_rom:
        call 1234h
        ret
test_loop:
        jr test_loop
msg:    db "hallo",0
