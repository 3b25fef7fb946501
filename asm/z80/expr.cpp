// Placeholder until the expression evaluator is written.
#include "asm/z80/z80.h"

int32_t expr_evaluate(AsmContext *, const char *, int) { return 0; }
int expr_read_char(AsmContext *, const char **cursor, int *mapped_out, int32_t *raw_out)
{
    unsigned char c = static_cast<unsigned char>(**cursor);
    (*cursor)++;
    if (mapped_out) *mapped_out = c;
    if (raw_out) *raw_out = static_cast<signed char>(c);
    return 0;
}
