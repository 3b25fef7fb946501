        org 0C000h
start:  db 300, 1
        dw 10000h, -32768
        db -129
        clearchars
        defchar 'A', 1
        db "AB"
        dw (start)
