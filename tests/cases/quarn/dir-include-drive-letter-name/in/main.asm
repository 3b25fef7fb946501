	include "C:\prg\inc.asm"
	incbin "c:rom.bin"
