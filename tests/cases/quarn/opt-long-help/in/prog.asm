 org 0C000h
 ret
