a: nop
 jr a
