; What each listed line is decides its T-states column and whether a jp
; could be jr: instructions alone, never the bytes of data, of a `rept`
; line or of a macro call, whatever their bytes spell
	org 0C000h
far	macro
	jp start
	endm
start:	jp start
	db 0C3h, 00h, 0C0h
	far
	rept 2
	jp z,start
	endr
	include "piece.asm"
jp	nop
	nop
