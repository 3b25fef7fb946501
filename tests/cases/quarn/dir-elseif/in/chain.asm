; elseif and elif: the first true branch of a chain is assembled, later
; conditions are not looked at, nested chains are skipped whole, and a
; condition on a label further down holds from the pass that knows it.
        org 9000h
v       equ 2
        if v == 1
        db 1
        elseif v == 2
        db 2
        elif v == 2
        db 3
        else
        db 4
        endif
        if 0
        db 5
        elif 0
        db 6
        else
        db 7
        endif
        if 1
        db 8
        elseif 1
        db 9
        else
        db 10
        endif
        if 0
         if 1
         elseif 1
        db 11
         endif
        elseif later == 3
        db 12
        endif
        defw 1234h
later   equ 3
