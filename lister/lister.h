// The lister's command line and driver: options, the output, the walk over
// the input files, and the exit status.
#pragma once

// The whole run of the lister; returns the exit status (0 or 1).
int lister_main(int argc, char **argv);
