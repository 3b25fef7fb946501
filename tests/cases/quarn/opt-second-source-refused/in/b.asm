 db 0BBh
