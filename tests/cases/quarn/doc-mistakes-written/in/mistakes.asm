; What is written instead, and slips that assemble: an instruction alone in
; the first column is a label (with a warning), -D values are read in C
; notation, and -v all is a version ALL of its own (with a warning), not ANY.
        org 0E315h
ret
        ret
        ld b,6
count   .set 5
        add ix,hl
        add iy,hl
        ex af,af'
        db TEN, EIGHT, ONE, count
        ifdef TI81_VER_ANY
        db 0AAh
        endif
        ifdef TI81_VER_ALL
        db 55h
        endif
