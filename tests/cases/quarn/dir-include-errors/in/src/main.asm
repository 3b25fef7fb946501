        include "missing.inc"   ; only beside src/main.asm
        include <nowhere.inc>
        include missing.inc
        include "missing.inc>
        incbin "missing.bin"
        incbin <sub>
