; An instruction or directive in the first column with operands after it:
; the next word is taken for the mnemonic, and the error that follows says
; why.
ld b,6
djnz loop
.org 9100h
db 1,2
ret: z
        ret z
