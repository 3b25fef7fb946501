; print (also display and .echo) shows its items as a note at its line:
; strings as written, values in hexadecimal, dec(...) in decimal. It runs
; in the final pass of every version that assembles it.
        org 0C000h
table:  db 1, 2, 3
        if TI81_VER_MAJOR == 2
        db 4
        endif
tableEnd:
        print "table: ", tableEnd - table, " bytes (", dec(tableEnd - table), ")"
        display "code ends at ", $, ", ", dec(0E7C3h - $), " bytes left"
        .echo "forward: ", later, " ", DEC(-2)
        ECHO "just text, with a comma"
show    macro what
        print "the macro shows ", what
        endm
        show 1+1
later:  nop
