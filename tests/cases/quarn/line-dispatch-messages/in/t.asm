start:: nop
x=5
here  data
x equ
 equ 5
 list 1
 .EQU 2
 5
 nop
