        org 9100h
        if TI81_VER_MAJOR = 2
        ld a,nowhere
        endif
        ld a,missing
        warning "check the key codes"
        ret
