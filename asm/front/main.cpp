// quarn: the Z80 assembler for the TI-81 (the driver is quarn_main).
#include "asm/front/front.h"
#include "common/platform.h"
#include "common/xnew.h"

int main(int argc, char **argv)
{
    plat_console_utf8();
    plat_arguments(&argc, &argv);
    return quarn_main(argc, argv);
}
