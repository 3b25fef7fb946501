; An error: no version is written, and the files of the earlier run stay.
 org 0E34Fh
 ld a,
 ret
