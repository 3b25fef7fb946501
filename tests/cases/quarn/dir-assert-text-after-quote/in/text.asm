; An assert text must be a double-quoted string: text after its closing
; quote, or a quote that nothing closes, is no such string.
        org 9000h
        assert 0, "abc" x
        assert 0, "abc
        assert 0, "quotes "" inside"  ; stay part of the text
        nop
