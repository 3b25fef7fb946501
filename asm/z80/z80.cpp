// Placeholder until the Z80 encoder is written: no mnemonic is known.
#include "asm/z80/z80.h"

const MnemonicEntry *z80_find_mnemonic(const char *) { return nullptr; }
void z80_assemble_instruction(AsmContext *, const MnemonicEntry *, const char *) {}
uint32_t z80_encode_field(AsmContext *, uint32_t word, const char *, int, int) { return word; }
