; Read through /dev/stdin: the outputs are named as those of standard input.
 org 0E34Fh
 ret
