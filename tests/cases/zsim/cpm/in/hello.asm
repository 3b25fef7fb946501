; A CP/M program: the BDOS prints a string and a character, then a jump to
; 0000h ends the run.
        org 100h
        ld hl,(6)               ; the top of free memory
        ld sp,hl
        ld de,text
        ld c,9
        call 5
        ld e,'!'
        ld c,2
        call 5
        jp 0
text:   db "hello, world$"
