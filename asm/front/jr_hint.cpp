// Bytes to save: the jp instructions (jp nn, and jp cc,nn for nz, z, nc
// and c) of a version's last pass whose target lies within reach of a
// relative jump, so that the shorter jr would do. Found from the listed
// instruction lines (their bytes name the form and the target);
// the assembly itself is never changed. The summary counts them and -j
// lists each as a note with its file and line.
#include <cstdio>
#include <string>

#include "asm/engine/engine.h"
#include "asm/front/front.h"

namespace {

// Message formats of this module.
constexpr const char *MSG_JR_NOTE =
    "%s:%d: note: %s could be jr (target %04lXh, offset %ld) <%s>\n";

// The opcodes of the jumps that have a relative twin, with their names.
struct JumpForm {
    unsigned char opcode;
    const char *name;
};
constexpr JumpForm JUMP_FORMS[] = {
    {0xC3, "jp"}, {0xC2, "jp nz"}, {0xCA, "jp z"}, {0xD2, "jp nc"}, {0xDA, "jp c"},
};
constexpr int32_t JP_LENGTH = 3;
constexpr int32_t JR_LENGTH = 2;
constexpr long JR_FARTHEST_BACK = -128;
constexpr long JR_FARTHEST_ON = 127;

}  // namespace

void jr_note_line(AsmOutputs *outputs, int line_number, AsmLineKind kind, const char *file,
                  int32_t address, int32_t length, const unsigned char *bytes)
{
    // Of the instructions, jp nn and jp cc,nn alone begin with these opcodes.
    if (length != JP_LENGTH || !bytes || kind != ASM_LINE_INSTRUCTION)
        return;
    const char *name = nullptr;
    for (const JumpForm &form : JUMP_FORMS)
        if (form.opcode == bytes[0])
            name = form.name;
    if (!name)
        return;
    long target = bytes[1] | (bytes[2] << 8);
    // The offset of a jr at the same address, with the 16-bit wrap of the
    // program counter.
    long offset = (target - (static_cast<long>(address) + JR_LENGTH)) & 0xFFFF;
    if (offset > 0x7FFF)
        offset -= 0x10000;
    if (offset < JR_FARTHEST_BACK || offset > JR_FARTHEST_ON)
        return;
    outputs->jr_candidates.push_back(JrCandidate{file, line_number, name, target, offset});
}

void jr_print_notes(const char *version, const std::vector<JrCandidate> &candidates)
{
    for (const JrCandidate &c : candidates)
        std::fprintf(stderr, MSG_JR_NOTE, c.file.c_str(), c.line, c.form,
                     static_cast<unsigned long>(c.target), c.offset, version);
}
