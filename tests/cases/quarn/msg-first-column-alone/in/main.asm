; Instruction and directive names alone in the first column are labels,
; with a warning each; labels with a colon, other names and statements
; that use such a label get nothing.
        org 9100h
ret
HALT
.list
endif
nop:
out     equ 5
done    .set 1
ld      inc a
        jp ld
loop
.loop
body    macro
ei
        endm
        body
        ret
