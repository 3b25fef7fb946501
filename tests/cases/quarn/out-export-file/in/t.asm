 export entry, minus, zero, a_very_long_exported_name_here
entry: nop
minus equ -1
zero equ 0
a_very_long_exported_name_here equ 1234h
local: nop
