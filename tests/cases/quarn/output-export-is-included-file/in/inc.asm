	ld a,42
