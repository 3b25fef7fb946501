        org 0C000h
        db 1
        align step     ; step reads 0 until its definition is known
        db 2
step    equ 4
        align 0
        align -2
        db 3
