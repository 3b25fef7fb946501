; A routine that forgets its ret: execution goes on through the zeroed RAM.
        org 0C000h
        ld a,1
        add a,a
