	include "sub\inc.asm"
	incbin "sub\data.bin"
