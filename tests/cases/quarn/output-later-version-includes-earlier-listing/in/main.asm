	org 0E000h
	if TI81_VER_MINOR == 6
	include "gen-1.1K.inc"
	endif
	ret
