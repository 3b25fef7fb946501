; A filled ds places bytes, which are part of the program and typed with
; it; a ds without a fill value reserves room that is not typed but is
; counted by the RAM check.
        org 0E315h
start:  ld hl,buf
        ld (hl),a
        ret
table:  ds 8,0                  ; eight bytes of the program
buf:    ds 20                   ; reserved after the last byte
