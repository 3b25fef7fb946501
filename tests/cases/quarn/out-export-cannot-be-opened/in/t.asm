; An export file that cannot be opened: the message, and the run goes on as without it.
 org 0E34Fh
start: ret
 export start
