	db 1
	include "deep\second.asm"
