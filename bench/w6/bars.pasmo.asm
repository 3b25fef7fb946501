; bars.asm (pasmo): waits for a key, then draws a bar graph of eight values.
SCREEN  equ 0E7C3h              ; graph buffer, 96 x 64 pixels
ROWLEN  equ 12                  ; bytes per pixel row
NBARS   equ 8
KEYPORT equ 1
        org 0E34Fh              ; temporary matrix area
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
col1:   ld (hl),0FEh            ; seven pixels and a gap
        add hl,de
        djnz col1
        ret

clear:  ld hl,SCREEN            ; zero the 768 bytes of the buffer
        ld de,SCREEN+1
        ld bc,ROWLEN*64-1
        ld (hl),0
        ldir
        ret

waitkey: ld a,0FEh              ; the arrow-key group
        out (KEYPORT),a
wait1:  in a,(KEYPORT)
        cp 0FFh
        jr z,wait1
        ret

heights: db 12,30,45,63,50,22,8,40
