; Each version's program lies elsewhere: outside RAM, past its end, over an area.
        if TI81_VER_1_1K
        org 8000h               ; below RAM
size    equ 1
        elseif TI81_VER_1_6K
        org 0FFF0h              ; the checksum passes FFFFh
size    equ 16
        else
        org 0E315h              ; OP1-OP5 holds 50 bytes
size    equ 60
        endif
        rept size
        ret
        endr
