start:  nop
        warning "check this"
        warning plain "text"
