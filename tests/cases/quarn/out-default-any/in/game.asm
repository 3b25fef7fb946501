; a tiny program
 org 0E34Fh
start: ld a,1
 ret
