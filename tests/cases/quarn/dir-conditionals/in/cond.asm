; conditional assembly
        org 0C000h
        if 1
        db 1
        if 0
        db 0EEh
        if 1            ; counted, not evaluated
        db 0EEh
        endif
        else
        db 2
        endif
        else
        db 0EEh
        endif
        ifdef later     ; false in pass 0, true from pass 1 on
        db 3
        endif
        ifndef never
        db 4
        endif
        if undefined_name + 1 == 1
        db 5
        endif
        IF 0
        ELSE
        db 6
        ENDIF
flag    .set 1
        ifdef flag
        db 7
        endif
flag    unset
        ifdef flag
        db 0EEh
        else
        db 8
        endif
        .ifdef TI81_VER_1_1K
        db 9
        .endif
later:  nop
