	org 0E000h
	ld a,1
	ret
