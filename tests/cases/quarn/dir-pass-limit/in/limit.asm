x       equ x+1
