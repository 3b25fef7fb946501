; Local labels are reached by the name a source writes: ".done" of "main"
; as main.done, and .count, which one scope alone defines, by its own name
	org 0C000h
main:	ld a,1
	jr .done
	ld a,2
.done:	inc a
	ret
other:	ld a,5
.done:	ret
.count:	equ 3
