 export a
a: nop
