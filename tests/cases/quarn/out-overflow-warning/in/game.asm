 org 0E34Fh
 nop
 ds 287
 ret
