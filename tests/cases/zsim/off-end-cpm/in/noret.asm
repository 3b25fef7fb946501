; A CP/M program without its final ret.
        org 100h
        ld e,'x'
        ld c,2
        call 5
