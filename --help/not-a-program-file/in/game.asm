	org 0E315h
	ld a,1
	ret
