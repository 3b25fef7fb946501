; The turns of a rept count towards the size of a pass.
        rept 20000000
;
        endr
