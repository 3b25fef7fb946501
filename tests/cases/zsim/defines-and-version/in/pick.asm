; What -v and -D give the source: the version's symbols and a value.
        org 0C000h
        if TI81_VER_MAJOR == 2
        ld a,20h
        else
        ld a,10h
        endif
        ld b,COUNT
        ret
