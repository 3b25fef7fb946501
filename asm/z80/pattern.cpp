// Placeholder until the operand pattern matcher is written.
#include "asm/z80/z80.h"

int pattern_match(AsmContext *, const char *, const char *, char *captures[3])
{
    captures[0] = captures[1] = captures[2] = nullptr;
    return 0;
}
void pattern_free_captures(AsmContext *, char *captures[3])
{
    captures[0] = captures[1] = captures[2] = nullptr;
}
