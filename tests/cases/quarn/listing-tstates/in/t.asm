; T-states of instructions, both paths of the conditional ones; data and
; directives have none, a macro call the total of what it expands to
	org 0E315h
twice	macro x
	ld a,x
	ld a,x
	endm
start:	ld a,5
	db 1,2
loop:	djnz loop
	jr nz,start
	ret z
	ldir
	cpir
	nop
	call c,start
	jp (hl)
	ld (ix+3),7
	bit 7,(iy+2)
	sll b
	twice 3
