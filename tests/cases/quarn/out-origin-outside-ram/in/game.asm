 org 8000h
 ret
