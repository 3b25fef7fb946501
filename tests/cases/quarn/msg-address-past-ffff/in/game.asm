; The space reserved after the origin runs past FFFFh.
        include "start.inc"
buffer  ds 20
        db 1
