; The same code for every version, but a work area after it whose size
; depends on the version: the programs take different room in RAM, so the
; versions whose work areas differ keep their own outputs and RAM checks.
        org 0E315h
start:  ld hl,vars
        ld (hl),0
        ret
vars:   ds TI81_VER_MAJOR * 20
