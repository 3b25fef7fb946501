start: db 1
 jr start
