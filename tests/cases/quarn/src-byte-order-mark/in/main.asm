; A source saved with a byte-order mark, as some editors do
start:  ld a,1
        include "one.inc"
        include "two.inc"
        jp start
