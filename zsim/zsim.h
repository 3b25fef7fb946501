// zsim's driver as a function, so that a program other than zsim's own
// main can run it: zsim_main runs the whole simulator on its command line
// and returns the exit status (0, 1, or 2 for a command-line error).
#pragma once

int zsim_main(int argc, char **argv);
