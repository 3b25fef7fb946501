	org 7FFFFFFCh
	db 1,2,3
