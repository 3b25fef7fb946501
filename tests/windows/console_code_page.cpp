// Prints the output code page of the console it runs in ("code page 850"),
// or 0 without a console: what the programs before it in that console left.
#include <windows.h>

#include <cstdio>

int main()
{
    std::printf("code page %u\n", GetConsoleOutputCP());
    return 0;
}
