; written on a system whose paths use backslashes
	include "sub\first.asm"
	incbin "data\table.bin"
	db 0FFh
