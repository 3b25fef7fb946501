        add 5
        add ix,iy
        im 1+0
        push
        push af' ; the quote opens a string
        ld a,b
