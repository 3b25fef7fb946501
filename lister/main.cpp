// lister: prints TI-81 program files in one of six layouts.
#include "common/platform.h"
#include "common/xnew.h"
#include "lister/lister.h"

int main(int argc, char **argv)
{
    plat_console_utf8();
    plat_arguments(&argc, &argv);
    return lister_main(argc, argv);
}
