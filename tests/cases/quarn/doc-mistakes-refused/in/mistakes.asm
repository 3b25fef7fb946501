; Slips that are refused, each with the message that names it, and after
; them spellings of other assemblers that this one takes too.
        org 0E315h
ld b,6
count   set 5
        add ix,ix
        add iy,iy
        ex af,af' ; swap
