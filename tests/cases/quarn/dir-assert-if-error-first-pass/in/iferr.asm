; if/error is checked in every pass: a label further down reads 0 in the
; first, so this check that the code stays in one page fires although it
; does; the same test as an assert (dir-assert) holds.
        org 9000h
start:  nop
        if high(start) != high(end - 1)
        error "the code crosses a page"
        endif
end:
