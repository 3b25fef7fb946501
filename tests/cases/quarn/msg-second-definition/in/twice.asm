; a second definition in one pass points at the first (labels and macros)
        org 9100h
start:  nop
        include "lib.inc"
start:  ret                     ; first in this file
size    equ 10
size    equ 12                  ; first on the line before
size    equ 14                  ; still the first, not the second
loop:
.next:  nop
.next:  nop                     ; the same local label in the same scope
lib_init:                       ; first in the included file
.next:  nop
.next:  nop                     ; first in this scope, not in the one before
        ret
        include "macros.inc"
beep    macro                   ; a macro: first in the included file
        nop
        endm
