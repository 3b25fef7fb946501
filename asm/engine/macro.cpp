// Placeholder until macros are written.
#include "asm/engine/engine.h"

Macro *asm_macro_find(AsmContext *, const char *) { return nullptr; }
void asm_macro_define(AsmContext *, const char *, const char *) {}
void asm_macro_record_line(AsmContext *, Macro *, const char *) {}
void asm_macro_expand(AsmContext *, Macro *, const char *, const char *) {}
