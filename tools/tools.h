// The two small converters, each a library with a small main: packager
// turns a raw token stream into a TI-81 program file, kernelpack packs
// kernel.bin into kpacked.bin. Each function runs one program on its
// command line and returns the exit status (0, 1, or for kernelpack's
// command-line error 2).
#pragma once

int packager_main(int argc, char **argv);
int kernelpack_main(int argc, char **argv);
