; \@ makes a label per expansion: each call, nested calls too; inside a
; string or character constant it stays the escape of '@'.
delay   macro n
        ld b,n
wait\@: djnz wait\@
        endm
twice   macro
        delay 1
again\@: delay 2
        jr again\@
        endm
text    macro
        db "\@", '\@', "a\"\@"
here\@: dw here\@
        endm
        org 9000h
        delay 3
        twice
        delay 4
        text
