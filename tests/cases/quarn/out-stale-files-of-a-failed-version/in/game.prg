all four versions of an earlier run
