a: nop
 db 1 db 2

 jr a