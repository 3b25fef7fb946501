; elseif outside a conditional, without its condition (assembled or
; skipped).
        elseif 1
        if 1
        elseif
        endif
        if 0
        elseif
        endif
