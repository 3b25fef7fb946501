; usemath.asm: a second program that calls the exported routine.
;
; The export file of mathlib.asm defines mul8 and mul8_size; include it
; after assembling mathlib.asm (both programs must be on the calculator).
;
;       quarn mathlib.asm -v any -n MATHLIB
;       quarn usemath.asm -v any -n USEMATH

        include "mathlib.exp"

        org 0E315h              ; OP1-OP5
        ld h,12
        ld e,11
        call mul8               ; HL = 132
        ld (product),hl
        ret
product: dw 0

        if mul8_size > 16
        warning "mul8 has grown"
        endif
