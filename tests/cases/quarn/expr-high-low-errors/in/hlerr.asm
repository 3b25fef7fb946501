; The operand of high and low is one group in parentheses.
        db high(
        db low(1,2)
        db high()
        db (low(300))
        ld a,high(nothing)
