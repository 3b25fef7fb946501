; 1.1K starts outside RAM: its program file is refused by the RAM check.
 if TI81_VER_1_1K
 org 8000h
 else
 org 0E34Fh
 endif
 ret
