	org 0E34Fh
	include "table.inc"
	incbin "data.bin"
	db TI81_VER_MAJOR
