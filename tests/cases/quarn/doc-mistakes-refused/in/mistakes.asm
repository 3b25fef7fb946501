; Slips that are refused, each with the message that names it.
        org 0E315h
ld b,6
count   set 5
        add ix,ix
        add iy,iy
        ex af,af' ; swap
