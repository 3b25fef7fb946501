; A print whose item has an error shows nothing but the error.
        org 0C000h
        print "a=", nothere
        print "unclosed
        print "x" y
        print dec(1)+1
        print "fine"
