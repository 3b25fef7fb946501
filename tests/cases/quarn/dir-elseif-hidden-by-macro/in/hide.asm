; A macro named elif hides the directive, in a skipped branch too, where
; its call is a line like any other.
elif    macro
        db 0EEh
        endm
        if 0
        elif
        db 1
        else
        db 2
        endif
        elif
