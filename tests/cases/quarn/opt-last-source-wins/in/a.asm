 db 0AAh
