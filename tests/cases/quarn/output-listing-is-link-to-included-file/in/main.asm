	org 0E000h
	export start
start:	include "inc.asm"
	ret
