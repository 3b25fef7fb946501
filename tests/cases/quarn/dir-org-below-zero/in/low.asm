	org -2
	db 1,2,3
