; quoted names resolve beside the including file, bracketed ones along -I
        org 0C000h
        include "sub/first.inc"
        include <lib.inc>
        incbin "sub/blob.bin"
        incbin <raw.bin>
        db 0FFh
