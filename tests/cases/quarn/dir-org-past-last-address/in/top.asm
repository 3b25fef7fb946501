	org 7FFFFFFFh
	db 1,2
