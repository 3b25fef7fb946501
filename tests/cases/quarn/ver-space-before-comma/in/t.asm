 db TI81_VER_MINOR
 ifdef TI81_VER_1_1K_
 db 0AAh
 endif
