; 1.1K has an error; the newer ROMs merge and are written.
 org 0E34Fh
 ifdef TI81_VER_1_1K
 ld a,
 endif
 ret
