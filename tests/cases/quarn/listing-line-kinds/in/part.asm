	jp nc,start
