; ds with a fill value places its bytes; without one it reserves space.
        org 0C000h
        ds 16,0FFh              ; sixteen bytes of FFh
        defs 3, 0               ; three zero bytes
        block 2,'x'
        ds.b 2,-1
        ds.w 3,1234h            ; three words, low byte first
        db 0AAh
        ds 4                    ; reserved: a gap of FFh before the next byte
        db 0BBh
        ds count, 7             ; a count defined further down
        ds 2, $ & 0FFh          ; the value is taken once
        ds 0, 5                 ; nothing
table:  db 1, 2, 3
count   equ $ - table
        ds 10                   ; reserved past the last byte
