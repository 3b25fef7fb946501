        add 5
        add ix,ix
        im 1+0
        push
        ex af,af' ; the quote opens a string
        ld a,b
