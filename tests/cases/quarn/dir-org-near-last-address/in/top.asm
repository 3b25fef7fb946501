	org 0FFFDh
	db 1,2,3
top:
	org 10000h
