start:
; nothing to assemble

end_label
