; macros: parameters, variadic rest, joins and nesting
        org 0C000h
pair    macro first, second
        db first, second
        endm
table   macro name, items...
name##_start:
        db items
        endm
twice   macro v
        pair v, v+1
        pair (v)*2, 0
        endm
start:  pair 1, 2
        table data, 10h, 20h, 30h, 40h, 50h, 60h
        twice 5
        PAIR "x", 'y'
        dw data_start
        ld a, first
first   equ 7
