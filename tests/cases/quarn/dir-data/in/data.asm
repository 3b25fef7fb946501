; data directives
        org 0C000h
text:   db "Hi!",0,-1,255
        byte 1
        dc.b 2
        .DEFB 3 ; upper case, with the dot
        dw 1234h, -1, text
        word 5
        dc.w 0ABCDh
        dl 12345678h, -2
        ascii "A\tB\x41\101\\"
        ascis "END"
        ascis ""
        db "a;b", ';' ; quoted semicolons
        defchar 'a', 'A'
        db "abc"
        db 'a'
        clearchars
        defchar 'x', 1
        defchar "\n", 2
        db "x\n", 'x'
