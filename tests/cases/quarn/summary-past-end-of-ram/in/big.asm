; The program with its checksum runs past the last address of RAM.
        org 0FFF0h
        db 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16
