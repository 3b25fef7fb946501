	include "sub\first.asm"
	incbin "sub/data.bin"
	db 0FFh
