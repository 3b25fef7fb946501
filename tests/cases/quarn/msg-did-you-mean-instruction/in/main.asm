; An unknown instruction names the closest instruction, directive or
; macro, when one is close; a name near none of them gets no note.
print   macro text
        db text
        endm
        org 9100h
cell    dnjz cell
        NOPP
        .dbb 1
        dbb 1
        incbn "x.bin"
        prnit "A"
        bogus
