; A relative jump to a label that is not defined: the label's error only,
; not a range error for the offset to the 0 read in its place.
        org 0E315h
start:  jr nowhere
        djnz nowhere
        jr nz,start
