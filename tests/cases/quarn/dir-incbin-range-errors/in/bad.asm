; A range that lies outside the file names the file's size.
        org 0C000h
        incbin "font.bin",101
        incbin "font.bin",-1
        incbin "font.bin",32,69
        incbin "font.bin",0,-1
        db 1
