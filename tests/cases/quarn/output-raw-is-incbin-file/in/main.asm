	org 0E000h
	incbin "data.bin"
	ret
