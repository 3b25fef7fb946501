; A test is a routine whose name begins with test_; the local labels of a
; test routine, even those handed over under their full name, are not tests
	org 0C000h
test_count:
	ld b,3
.loop:	djnz .loop
	ret
test_other:
	xor a
.loop:	ret
