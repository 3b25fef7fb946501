	db 1
	bogus
	if 1
