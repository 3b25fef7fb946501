; A fill value out of range, and counts that place nothing.
        org 0C000h
        ds 2,256
        ds 2,-129
        ds.w 1,65536
        ds -1,0
        ds 1000001h,0
        ds 2,(5)
        ds 1,2,3
        db 1
