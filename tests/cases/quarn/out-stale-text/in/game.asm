 if TI81_VER_1_1K
 org 8000h
 else
 org 0E34Fh
 endif
 ret
