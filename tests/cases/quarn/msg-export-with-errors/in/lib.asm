; A version with errors writes no export file: the one of an earlier run stays.
        org 9000h
start:  ld a,b
        ret
        export start
        assert $ == 9000h, "the code moved"
