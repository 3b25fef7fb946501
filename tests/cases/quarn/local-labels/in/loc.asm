; Two routines, each with its own .loop and .done; a local label used
; before its definition; full names from another scope; a dot label
; defined once is seen from every scope; local labels in an include and
; in a macro belong to the scope in force.
        org 9000h
fill:   ld b,4
.loop:  ld (hl),a
        inc hl
        djnz .loop
        jr .done
.done:  ret
clear:  ld b,8
        xor a
.loop:  ld (hl),a
        djnz .loop
        jp fill.loop
.done   ret
only:   jp .single
other:
.single: jp clear.done
        include "part.inc"
        dw part.loop, .loop
twice   macro
.again: djnz .again
        endm
m1:     twice
m2:     twice
        dw m1.again, m2.again
        export fill.loop, .single, .loop
; A scope whose name holds a dot; an ordinary label spelt like a full name
; comes before the local label of that name.
tbl.lo:
.end:   nop
        dw tbl.lo.end
solo:
.x:     nop
solo.x: nop
        dw solo.x, .x
