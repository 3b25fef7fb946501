start: nop
 jp later
later: jr start
