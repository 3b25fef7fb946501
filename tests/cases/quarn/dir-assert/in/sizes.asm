; assert is checked once every label has its address: a size check on a
; label further down holds, where an if/error of the same test fires in the
; first pass (dir-assert-if-error-first-pass).
        org 9000h
start:  ld hl,table
        ret
table:  rept 64, n
        db n
        endr
tableEnd:
        assert tableEnd - table <= 256, "the table fits in a page"
        assert high(table) == high(tableEnd - 1)
        assert end < 9100h
end:
