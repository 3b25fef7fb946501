; A false assertion, with and without its text; the expression's own
; errors instead of the assertion's; a text that is not a string. Every one
; is reported in the final pass only.
        org 9000h
        assert end - start > 256, "the program is longer than a page"
        assert 0
        assert undefined
        assert 1/0
        assert 1, text
        assert 0, "quotes ""inside"" stay"
start:  ds 10
end:
