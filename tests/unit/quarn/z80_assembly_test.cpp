// Instructions and expressions through whole assemblies: what the passes
// before the final one leave alone, forward references, zero divisors, and
// the encoder as the data directives use it.
#include <gtest/gtest.h>

#include <string>

#include "assemble_run.h"

namespace {

struct AssemblyCase {
    const char *source;
    std::vector<unsigned char> image;
    int errors;
    int warnings;
    const char *messages;
};

TEST(Z80Assembly, Cases)
{
    const AssemblyCase cases[] = {
        // Upper case mnemonics and operands.
        {"\tLD A,(IX+5)\n\tJP NZ,0ABCDH\n", bytes({0xDD, 0x7E, 0x05, 0xC2, 0xCD, 0xAB}), 0, 0, ""},
        // A forward relative jump settles over the passes.
        {"\tjr fwd\n\tnop\nfwd:\tnop\n", bytes({0x18, 0x01, 0x00, 0x00}), 0, 0, ""},
        {"back:\tnop\n\tdjnz back\n", bytes({0x00, 0x10, 0xFD}), 0, 0, ""},
        // A divisor defined further down reads 0 before the final pass.
        {"x equ 10/y\n\tld a,x\ny equ 2\n", bytes({0x3E, 0x05}), 0, 0, ""},
        {"\tld a,100%d\nd equ 7\n", bytes({0x3E, 0x02}), 0, 0, ""},
        // A zero divisor in the final pass is one error, reported once.
        {"\tld a,1/0\n", bytes({0x3E, 0x00}), 1, 0, "main.asm:1: error: Division by zero\n"},
        {"x equ 5%(2-2)\n\tnop\n", bytes({0x00}), 1, 0, "main.asm:1: error: Division by zero\n"},
        {"\tdb 3,4/zero,5\nzero equ 0\n", bytes({0x03, 0x00, 0x05}), 1, 0,
         "main.asm:1: error: Division by zero\n"},
        // The data directives encode through the field encoder.
        {"\tdb (7)\n\tdw -1\n", bytes({0x07, 0xFF, 0xFF}), 0, 1,
         "main.asm:1: warning: Extraneous parentheses in argument expression\n"},
        // Operand problems show only in the final pass, once.
        {"\tjr far\nfar equ $+200\n", bytes({0x18, 0xC8}), 1, 0,
         "main.asm:1: error: Value C8h exceeds range of argument\n"
         "main.asm:1: note: jr reaches -128 to +127 bytes from the next instruction; the target "
         "is +200 bytes away: use jp far\n"},
        {"\tld a,undefined_name\n", bytes({0x3E, 0x00}), 1, 0,
         "main.asm:1: error: Undefined label 'undefined_name'\n"},
        // No form: reported in the first pass, which ends the assembly.
        {"\tnop\n\tadd 5\n\tld a,1/0\n",
         {},
         1,
         0,
         "main.asm:2: error: Unknown argument form 'add 5'\n"},
    };
    for (const AssemblyCase &c : cases) {
        SCOPED_TRACE(c.source);
        AssembleRun run = assemble_text(c.source);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(run.warnings, c.warnings);
        EXPECT_EQ(run.messages, c.messages);
        if (c.image.empty()) {
            EXPECT_FALSE(run.has_image);
        } else {
            EXPECT_EQ(run.image, c.image);
        }
    }
}

}  // namespace
