 db TI81_VER_ANY
 ifdef TI81_VER_MAJOR
 db 0EEh
 endif
