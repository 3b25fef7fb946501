; minimal.asm: the smallest complete program.
;
; It counts the set bits of the byte at `value` and leaves the count in
; `result`. It uses no ROM routine and sits in the OP1-OP5 scratch area,
; which has the same address on every ROM version, so all four versions
; assemble to the same bytes and one set of outputs serves them all.
;
;       quarn minimal.asm -n MINIMAL    writes minimal.prg and minimal.81

        org 0E315h              ; OP1-OP5, 50 bytes
start:  ld a,(value)
        ld b,8                  ; eight bits to look at
        ld c,0                  ; count so far
next:   rla                     ; the top bit into the carry
        jr nc,clear
        inc c
clear:  djnz next
        ld a,c
        ld (result),a
        ret

value:  db 0A5h
result: ds 1
