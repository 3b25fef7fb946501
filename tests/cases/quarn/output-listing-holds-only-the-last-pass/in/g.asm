	org 0E000h
	if later == 0
	include "big.inc"
	endif
later:	ret
