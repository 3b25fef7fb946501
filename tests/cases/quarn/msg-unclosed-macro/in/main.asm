; A macro body that runs to the end of its file: the endm in the first
; column is a label of the body.
twice   macro what
        what
        what
endm
        twice nop
