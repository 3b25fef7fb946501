; Addresses below 0 are addresses like any other: the image grows downward
; to them, and only a byte above FFFFh is an error. One program a version:
        if TI81_VER_1_1K
        org -3                  ; two bytes from FFFFFFFDh on
        db 1
        db 2
        elseif TI81_VER_1_6K
        db 1                    ; at 0, then the counters go back two bytes
        ds.w -1
        db 9                    ; at FFFFFFFFh, below the first byte
        else
        org -3                  ; one byte, then space reserved up to 4
        db 1
        align 4
        endif
