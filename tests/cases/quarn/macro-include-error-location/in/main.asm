	org 0E34Fh
m	macro
	include "inc.asm"
	unknown
	endm
	nop
	m
