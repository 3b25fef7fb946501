        nop
        error "Stop: \"x\""
later:  nop
