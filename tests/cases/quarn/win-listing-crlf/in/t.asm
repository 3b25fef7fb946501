	org 0E000h
start:	ld a,0Ah
	db 0Dh,0Ah
	export start
	ret
