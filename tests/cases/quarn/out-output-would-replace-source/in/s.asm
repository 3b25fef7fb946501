	org 9000h
	nop
