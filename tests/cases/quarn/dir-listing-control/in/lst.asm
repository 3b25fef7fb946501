        org 0C000h
        db 1
        nolist
        db 2          ; not listed
hidden: db 3
        list
        db 4
        .NOLIST
        db 5
