	db 5
