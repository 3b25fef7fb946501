; Part of a file: from an offset to the end, or a length from an offset.
        org 0C000h
        incbin "font.bin",32,64         ; 64 bytes: 20h to 5Fh
        db 0AAh
        incbin "font.bin", 96           ; from 96 to the end: 60h to 63h
        db 0BBh
        incbin <font.bin>,1,2           ; the bracketed name: 01h 02h
        incbin "font.bin",100           ; at the end: nothing
        incbin "font.bin",5,0           ; no bytes
        incbin "font.bin",first,1       ; a symbol defined further down
        dw $
first   equ 10
