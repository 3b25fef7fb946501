1.1K of an earlier run
