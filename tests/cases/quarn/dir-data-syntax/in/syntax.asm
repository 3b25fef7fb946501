        db "ok" junk
        ascii noquote
        ascis "open
        defchar 'A'
        defchar A, 1
        defchar 'AB', 1
        db 1, "x" y, 2
