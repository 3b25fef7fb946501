// Placeholder until the output stage is written.
#include "asm/front/front.h"
#include "common/xalloc.h"

char *output_program_name(const OutputSettings &) { return xstrdup(""); }
bool write_outputs(const OutputSettings &, char *const *, const VersionImage *, size_t) { return false; }
