 db 1
 ifdef TI81_VER_1_6K
 db 6
 endif
 ifdef TI81_VER_2_0V
 db 2
 endif
