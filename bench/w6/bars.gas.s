; bars.asm (GNU as): linked at 0xE34F, the temporary matrix area.
	.equ SCREEN, 0xE7C3              ; graph buffer, 96 x 64 pixels
	.equ ROWLEN, 12                  ; bytes per pixel row
	.equ NBARS, 8
	.equ KEYPORT, 1
start:  di
        call waitkey
        call clear
        ld hl,heights
        ld ix,SCREEN+63*ROWLEN  ; bottom row, first byte
        ld b,NBARS
bar:    push bc
        ld a,(hl)
        inc hl
        push hl
        call column
        pop hl
        inc ix                  ; the next bar, eight pixels on
        pop bc
        djnz bar
        ei
        ret

column: and 3Fh                 ; a bar of A pixels up from (IX)
        ret z
        ld b,a
        push ix
        pop hl
        ld de,-ROWLEN
col1:   ld (hl),0xFE            ; seven pixels and a gap
        add hl,de
        djnz col1
        ret

clear:  ld hl,SCREEN            ; zero the 768 bytes of the buffer
        ld de,SCREEN+1
        ld bc,ROWLEN*64-1
        ld (hl),0
        ldir
        ret

waitkey: ld a,0xFE              ; the arrow-key group
        out (KEYPORT),a
wait1:  in a,(KEYPORT)
        cp 0xFF
        jr z,wait1
        ret

heights: .db 12,30,45,63,50,22,8,40
