; register names where the instruction has no form for them: each is read
; as a label, and the note names the operand shapes the forms take there
        org 9100h
        ld bc,de                ; no register pair to pair load
        sub a,5                 ; sub names no accumulator
        ld a,b,c                ; one operand too many
        jp hl                   ; the jump through hl is jp (hl)
        ld (bc),hl              ; only a goes to (bc)
        bit b,a                 ; the bit number comes first
        ld a,dee                ; a label, not a register: no such note
