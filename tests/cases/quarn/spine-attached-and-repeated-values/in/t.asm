 db 1
