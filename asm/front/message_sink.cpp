// Where the engine's messages go: every diagnostic of an assembly is
// printed on standard error and, while a listing is open, written into the
// listing after the lines before it, marked with "*** ".
#include <cstdio>

#include "asm/engine/engine.h"
#include "asm/front/front.h"

void asm_message_sink(const char *text, AsmOutputs *outputs)
{
    std::fprintf(stderr, "%s\n", text);
    if (outputs && outputs->listing_file)
        listing_message(text, outputs);
}
