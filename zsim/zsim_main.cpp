// zsim: the Z80 simulator for testing routines (the driver is zsim_main).
#include "common/platform.h"
#include "common/xnew.h"
#include "zsim/zsim.h"

int main(int argc, char **argv)
{
    plat_console_utf8();
    plat_arguments(&argc, &argv);
    return zsim_main(argc, argv);
}
