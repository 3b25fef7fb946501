the program file of an earlier run
