; One byte into OP1-OP5: the program has the 49 bytes left of the area.
        org 0E316h
        rept 60
        nop
        endr
