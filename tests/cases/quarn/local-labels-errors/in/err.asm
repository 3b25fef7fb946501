; A short name defined under several scopes stands for none of them
; where no label of that name is in scope.
a:
.y:     nop
b:
.y:     nop
c:      jp .y
        jp .nope
        jp a.nope
        jp a.y
