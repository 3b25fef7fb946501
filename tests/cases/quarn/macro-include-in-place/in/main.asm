	org 0E34Fh
m	macro
	include "inc.asm"
	db 2
	endm
	m
	db 3
