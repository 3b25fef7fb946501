 include "x.inc"
