; The apostrophe of af' opens no string, so a comment may follow it; any
; other apostrophe still opens a string or character constant.
        org 0C000h
        ex af,af' ; save the flags
        EX AF , AF'; no blank before the comment
        ex af,af '      ; a blank before the apostrophe
        ex af,af'
loop:   ex af,af'       ; a label first
        ld a,';'        ; a quoted ';' begins no comment
        db "it's", 0    ; nor does one in a string
        ex af,af'
