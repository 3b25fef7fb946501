	org 0E34Fh
want	.set 1
m	macro
	if want
	include "inc.asm"
	endif
	db 2
	endm
	m
want	.set 0
	m
	db 3
