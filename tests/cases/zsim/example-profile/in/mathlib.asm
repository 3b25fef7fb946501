; mathlib.asm: a routine for other programs, with its address exported.
;
; `export` names the symbols that go into the export file, a list of .equ
; lines that another source includes to call the routine (see usemath.asm).
; Assemble it for any ROM version:
;
;       quarn mathlib.asm -v any -n MATHLIB     writes mathlib.prg, mathlib.81
;                                               and the export file mathlib.exp

        export mul8, mul8_size

        org 0EC44h              ; old scratchMem+5: free while usemath runs

mul8:                           ; HL = H * E (unsigned 8-bit)
        ld d,0
        ld l,d
        ld b,8
mul8_loop:
        add hl,hl
        jr nc,mul8_skip
        add hl,de
mul8_skip:
        djnz mul8_loop
        ret
mul8_size equ $ - mul8
