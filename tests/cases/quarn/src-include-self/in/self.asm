	nop
	include "self.asm"
