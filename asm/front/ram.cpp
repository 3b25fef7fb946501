// Placeholder until the RAM checks are written.
#include "asm/front/front.h"

const RamArea *ram_areas_for(const char *, int *count) { *count = 0; return nullptr; }
bool ram_check(const char *, const char *, const VersionImage &, bool) { return true; }
