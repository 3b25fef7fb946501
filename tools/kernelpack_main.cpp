// kernelpack: packs kernel.bin into kpacked.bin.
#include "common/platform.h"
#include "common/xnew.h"
#include "tools/tools.h"

int main(int argc, char **argv)
{
    plat_console_utf8();
    plat_arguments(&argc, &argv);
    return kernelpack_main(argc, argv);
}
