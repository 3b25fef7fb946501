 ifdef TI81_VER_2_0V
 db 2
 else
 db 1
 endif
 db TI81_VER_MAJOR, TI81_VER_MINOR, TI81_VER_SUFFIX
