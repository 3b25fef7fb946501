// kernelpack: packs kernel.bin into kpacked.bin.
#include "common/xnew.h"
#include "tools/tools.h"

int main(int argc, char **argv) { return kernelpack_main(argc, argv); }
