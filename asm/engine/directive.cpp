// Placeholder until the directives are written.
#include "asm/engine/engine.h"

const DirectiveEntry *asm_find_directive(const char *) { return nullptr; }
const DirectiveEntry *asm_directive_table(int *count) { *count = 0; return nullptr; }
