 include "sub/x.inc"
 include <lib.inc>
 db 3
