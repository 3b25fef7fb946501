; A macro named rept hides the directive, which is still reached as .rept;
; while a body is recorded, the hiding macro's calls are no nested rept.
rept    macro n
        db n
        endm
        rept 5
        .rept 2
        rept 6
        endr
