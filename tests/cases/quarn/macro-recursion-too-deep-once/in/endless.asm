r	macro
	if 1
	r
	endif
	endm
	r
	db 1
