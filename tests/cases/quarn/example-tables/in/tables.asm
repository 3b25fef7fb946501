; tables.asm: lookup tables written by macros and data directives.
;
; `square` turns the number in A (0 to 15) into its square by looking it up
; in a table that a macro writes one entry at a time; `pstring` writes a
; string with its length in front, naming both ends with labels built from
; its first argument.
;
;       quarn tables.asm -v any -n TABLES

        org 0E474h              ; scratchMem+5 on the newer ROMs

square: and 0Fh                 ; A = A * A, from the table
        ld hl,squares
        ld e,a
        ld d,0
        add hl,de
        ld a,(hl)
        ret

entry   macro n                 ; one table entry
        db n * n
        endm

squares:
        entry 0
        entry 1
        entry 2
        entry 3
        entry 4
        entry 5
        entry 6
        entry 7
        entry 8
        entry 9
        entry 10
        entry 11
        entry 12
        entry 13
        entry 14
        entry 15

pstring macro name, text...     ; length byte, then the text
name:   db name##_end - name - 1, text
name##_end:
        endm

        pstring title, "SQUARES ", '0', "-", '9' + 6
        pstring empty, ""

; A table of the addresses above, two bytes each, low byte first.
pointers:
        dw square, squares, title, empty
