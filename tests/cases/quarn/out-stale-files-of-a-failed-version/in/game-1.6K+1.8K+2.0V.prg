the newer ROMs of an earlier run
