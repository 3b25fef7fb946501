; A string, file name or character constant without its closing quote
; takes the rest of the line, comment included: the note names the column
; where it opened (a tab moves to the next multiple of eight).
        db "abc
        db 1, "ab", "cd ; a comment
	defm	"tabbed
        ascii "x\"
        ascis "y
        include "part.inc
        include <part.inc
        incbin "data.bin ; comment
        defchar 'a, 41h
letter  equ 'a
text    macro
        db "open
        endm
        text
        rept 1
        ascii "turn
        endr
        db "ab" x
        include "part.inc"x
