// packager: turns a raw stream of TI-81 token codes into a program file.
#include "common/platform.h"
#include "common/xnew.h"
#include "tools/tools.h"

int main(int argc, char **argv)
{
    plat_console_utf8();
    plat_arguments(&argc, &argv);
    return packager_main(argc, argv);
}
