        org 0C000h
        ld a,b
        ret
text:   db "hi",0
