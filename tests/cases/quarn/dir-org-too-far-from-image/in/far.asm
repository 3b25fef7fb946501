	org 7FFFFFF0h
	db 1
	org 0
	db 2
