 org 0E34Fh
 if TI81_VER_1_6K
 db 2
 else
 if TI81_VER_2_0V
 db 3
 else
 db 1
 endif
 endif
 ret
