; defw is dw, defs is ds, defm is db; with or without the '.'.
        org 9000h
        defw 1234h, start
start:  defs 2
        .DEFM "AB", 0, 'c'
        defm 300
