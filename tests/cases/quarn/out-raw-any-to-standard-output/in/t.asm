 db 1,0,0FFh
