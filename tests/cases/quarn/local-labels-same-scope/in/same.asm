; The same local label twice in one scope.
a:
.x:     nop
.x:     nop
b:
.x:     nop
