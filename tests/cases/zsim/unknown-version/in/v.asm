        org 0C000h
        ld a,TI81_VER_MAJOR
        ret
