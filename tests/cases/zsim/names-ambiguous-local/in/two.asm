; Two routines with a local label of the same name each.
        org 0C000h
main:   call first
        call second
.done:  ret
first:  ld b,3
.loop:  djnz .loop
        ret
second: ld b,2
.loop:  inc a
        djnz .loop
        ret
