        else
        endif
        if 1
        include "open.inc"
        endif
        endif
        if 0
