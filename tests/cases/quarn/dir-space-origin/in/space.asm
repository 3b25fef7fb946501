; space, alignment and the two counters
        org 0C000h
first:  db 1
        ds 2
        ds.b 1
        block 1
        db 2
        ds.w 2
        db 3
        align 4
aligned: db 4
        align 8
        dw $, $$
        rorg 0D000h
moved:  db 5
        dw moved, $, $$
        align 10h
        db 6
here    org 0C040h
back:   dw $, $$
        org 0C020h
        ds 2
        db 7
        ds 100h ; space after the last byte is not part of the image
