; A table of 300 words built by a macro that calls itself
	org 0E34Fh
n	.set 0
table	macro count
	if n < count
	dw n * 3
n	.set n + 1
	table count
	endif
	endm
	table 300
	db 0AAh
