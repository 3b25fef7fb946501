 org 0E34Fh
 ret
