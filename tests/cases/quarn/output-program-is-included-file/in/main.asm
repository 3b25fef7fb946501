	org 0E000h
	include "inc.asm"
	ret
