; The listing named build.d/game, in a directory with a dot.
 org 0E34Fh
 ret
