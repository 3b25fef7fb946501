	org 0E000h
	export start
start:	ld a,1
	ret
