        jp m,start              ; no jr m
        jp nc,start             ; an included line names its own file
