 ifdef TI81_VER_1_6K
 error "not for 1.6K"
 endif
 db 1
