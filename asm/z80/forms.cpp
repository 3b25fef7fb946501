// The Z80 instruction table: every mnemonic the assembler knows, with its
// operand forms in the order they are tried. Each form holds its operand
// pattern, its opcode template (first emitted byte lowest) with the operand
// bytes left 0, its length, and where each captured operand goes. The
// mnemonics stand in byte-wise order ("sl1" before "sla") for binary search;
// each form list ends with an all-zero entry.
#include "asm/z80/z80.h"

namespace {

// One form a line, in trial order.
// clang-format off

constexpr InstructionForm FORMS_ADC[] = {
    {"a,!", 0x88u, 1, {{OPK_REG, 0}}},
    {"a,&h", 0x8C00u, 2, {{OPK_INDEX, 0}}},
    {"a,&l", 0x8D00u, 2, {{OPK_INDEX, 0}}},
    {"a,(&*)", 0x008E00u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"a,*", 0x00CEu, 2, {{OPK_IMM8, 8}}},
    {"hl,$", 0x4AEDu, 2, {{OPK_REG, 11}}},
    {},
};
// Register codes sit in the low three bits of the opcode, so "add a,c" turns 80 into 81. For
// "hl,$" the pair's code is shifted by 3, and de, with code 2, gives 19. "&,$" puts the same
// opcode behind an index prefix: "add ix,de" is DD 19. The index register added to itself has
// fixed rows, because behind a prefix the hl slot, 29, means that index register.
constexpr InstructionForm FORMS_ADD[] = {
    {"a,!", 0x80u, 1, {{OPK_REG, 0}}},
    {"a,&h", 0x8400u, 2, {{OPK_INDEX, 0}}},
    {"a,&l", 0x8500u, 2, {{OPK_INDEX, 0}}},
    {"a,(&*)", 0x008600u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"a,*", 0x00C6u, 2, {{OPK_IMM8, 8}}},
    {"hl,$", 0x09u, 1, {{OPK_REG, 3}}},
    {"&,$", 0x0900u, 2, {{OPK_INDEX, 0}, {OPK_REG, 11}}},
    {"ix,ix", 0x29DDu, 2, {}},
    {"iy,iy", 0x29FDu, 2, {}},
    {},
};
// Unlike add, adc and sbc, these patterns name only the second operand, with no leading "a,". The
// expression form stands last, so a register name is tried as a register before it can be read as
// a value.
constexpr InstructionForm FORMS_AND[] = {
    {"!", 0xA0u, 1, {{OPK_REG, 0}}},
    {"&h", 0xA400u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0xA500u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x00A600u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*", 0x00E6u, 2, {{OPK_IMM8, 8}}},
    {},
};
// Captures are listed in the order they appear in the pattern, not in byte order. "bit 3,a" fills
// 40 with 3 shifted to bit 3 and register code 7, which emits CB 5F. In the indexed form the
// displacement comes before the opcode byte: "bit 3,(ix+5)" is DD CB 05 5E. That is why the bit
// number is placed at 27 there and not at 11.
constexpr InstructionForm FORMS_BIT[] = {
    {"*,!", 0x40CBu, 2, {{OPK_BIT, 11}, {OPK_REG, 8}}},
    {"*,(&*)", 0x4600CB00u, 4, {{OPK_BIT, 27}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
// Each condition is a literal in the pattern and already part of the opcode, so only the address
// is captured. It goes in at bit 8, low byte first: "call 1234h" makes 1234CD and emits CD 34 12.
// The unconditional form comes after the conditional ones.
constexpr InstructionForm FORMS_CALL[] = {
    {"nz,*", 0x0000C4u, 3, {{OPK_IMM16, 8}}},
    {"z,*", 0x0000CCu, 3, {{OPK_IMM16, 8}}},
    {"nc,*", 0x0000D4u, 3, {{OPK_IMM16, 8}}},
    {"c,*", 0x0000DCu, 3, {{OPK_IMM16, 8}}},
    {"po,*", 0x0000E4u, 3, {{OPK_IMM16, 8}}},
    {"pe,*", 0x0000ECu, 3, {{OPK_IMM16, 8}}},
    {"p,*", 0x0000F4u, 3, {{OPK_IMM16, 8}}},
    {"m,*", 0x0000FCu, 3, {{OPK_IMM16, 8}}},
    {"*", 0x0000CDu, 3, {{OPK_IMM16, 8}}},
    {},
};
constexpr InstructionForm FORMS_CCF[] = {
    {"", 0x3Fu, 1, {}},
    {},
};
constexpr InstructionForm FORMS_CP[] = {
    {"!", 0xB8u, 1, {{OPK_REG, 0}}},
    {"&h", 0xBC00u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0xBD00u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x00BE00u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*", 0x00FEu, 2, {{OPK_IMM8, 8}}},
    {},
};
// The block instructions differ by single bits of the second byte: bit 3 selects counting down and
// bit 4 repeating. So cpi is A1, cpd A9, cpir B1 and cpdr B9; the ldi, ini and outi families
// follow the same scheme.
constexpr InstructionForm FORMS_CPD[] = {
    {"", 0xA9EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_CPDR[] = {
    {"", 0xB9EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_CPI[] = {
    {"", 0xA1EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_CPIR[] = {
    {"", 0xB1EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_CPL[] = {
    {"", 0x2Fu, 1, {}},
    {},
};
constexpr InstructionForm FORMS_DAA[] = {
    {"", 0x27u, 1, {}},
    {},
};
// The 8-bit register code goes to bit 3: "dec a" is 05 with 7 shifted by 3, or 3D. The index rows
// are the h, l, (hl) and hl opcodes (25, 2D, 35, 2B) moved up one byte to leave room for the
// prefix.
constexpr InstructionForm FORMS_DEC[] = {
    {"!", 0x05u, 1, {{OPK_REG, 3}}},
    {"&h", 0x2500u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0x2D00u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x003500u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"$", 0x0Bu, 1, {{OPK_REG, 3}}},
    {"&", 0x2B00u, 2, {{OPK_INDEX, 0}}},
    {},
};
constexpr InstructionForm FORMS_DI[] = {
    {"", 0xF3u, 1, {}},
    {},
};
// The operand is a target address, and OPK_REL8 stores it as a signed distance in one byte, so
// only nearby targets can be encoded.
constexpr InstructionForm FORMS_DJNZ[] = {
    {"*", 0x0010u, 2, {{OPK_REL8, 8}}},
    {},
};
constexpr InstructionForm FORMS_EI[] = {
    {"", 0xFBu, 1, {}},
    {},
};
// Both operands are literals here, so "ex hl,de" matches no row. An index register can replace hl
// only in the (sp) exchange.
constexpr InstructionForm FORMS_EX[] = {
    {"af,af'", 0x08u, 1, {}},
    {"(sp),hl", 0xE3u, 1, {}},
    {"(sp),&", 0xE300u, 2, {{OPK_INDEX, 0}}},
    {"de,hl", 0xEBu, 1, {}},
    {},
};
constexpr InstructionForm FORMS_EXX[] = {
    {"", 0xD9u, 1, {}},
    {},
};
constexpr InstructionForm FORMS_HALT[] = {
    {"", 0x76u, 1, {}},
    {},
};
// The modes are literal digits and not captured values, since the opcodes 46, 56 and 5E are not
// evenly spaced and no shift of the number would produce them.
constexpr InstructionForm FORMS_IM[] = {
    {"0", 0x46EDu, 2, {}},
    {"1", 0x56EDu, 2, {}},
    {"2", 0x5EEDu, 2, {}},
    {},
};
// The "(c)" rows come before "(*)", so "in a,(c)" becomes ED 78 and c is not taken for a port
// expression. "?" is used rather than "!" because register slot 6, which elsewhere means (hl), is
// here the flags-only read ED 70, written "(c)" or "f,(c)".
constexpr InstructionForm FORMS_IN[] = {
    {"?,(c)", 0x40EDu, 2, {{OPK_REG, 11}}},
    {"(c)", 0x70EDu, 2, {}},
    {"f,(c)", 0x70EDu, 2, {}},
    {"a,(*)", 0x00DBu, 2, {{OPK_IMM8, 8}}},
    {},
};
constexpr InstructionForm FORMS_INC[] = {
    {"!", 0x04u, 1, {{OPK_REG, 3}}},
    {"&h", 0x2400u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0x2C00u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x003400u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"$", 0x03u, 1, {{OPK_REG, 3}}},
    {"&", 0x2300u, 2, {{OPK_INDEX, 0}}},
    {},
};
constexpr InstructionForm FORMS_IND[] = {
    {"", 0xAAEDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_INDR[] = {
    {"", 0xBAEDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_INI[] = {
    {"", 0xA2EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_INIR[] = {
    {"", 0xB2EDu, 2, {}},
    {},
};
// "(hl)" and "(&)" must come before "*", because an expression may itself start with a
// parenthesis. Despite the parentheses these forms jump to the address in the register and take no
// displacement, so "jp (ix)" is just DD E9.
constexpr InstructionForm FORMS_JP[] = {
    {"nz,*", 0x0000C2u, 3, {{OPK_IMM16, 8}}},
    {"z,*", 0x0000CAu, 3, {{OPK_IMM16, 8}}},
    {"nc,*", 0x0000D2u, 3, {{OPK_IMM16, 8}}},
    {"c,*", 0x0000DAu, 3, {{OPK_IMM16, 8}}},
    {"po,*", 0x0000E2u, 3, {{OPK_IMM16, 8}}},
    {"pe,*", 0x0000EAu, 3, {{OPK_IMM16, 8}}},
    {"p,*", 0x0000F2u, 3, {{OPK_IMM16, 8}}},
    {"m,*", 0x0000FAu, 3, {{OPK_IMM16, 8}}},
    {"(hl)", 0xE9u, 1, {}},
    {"(&)", 0xE900u, 2, {{OPK_INDEX, 0}}},
    {"*", 0x0000C3u, 3, {{OPK_IMM16, 8}}},
    {},
};
// The processor has relative jumps for these four conditions only; po, pe, p and m exist for jp,
// call and ret.
constexpr InstructionForm FORMS_JR[] = {
    {"nz,*", 0x0020u, 2, {{OPK_REL8, 8}}},
    {"z,*", 0x0028u, 2, {{OPK_REL8, 8}}},
    {"nc,*", 0x0030u, 2, {{OPK_REL8, 8}}},
    {"c,*", 0x0038u, 2, {{OPK_REL8, 8}}},
    {"*", 0x0018u, 2, {{OPK_REL8, 8}}},
    {},
};
// Order matters most in this list. Parenthesised addresses come before the plain immediates, or
// "ld a,(1234h)" could be taken as a load of a value. "hl,(*)" precedes "$,(*)", giving hl the
// three-byte form instead of the four-byte ED one. "(hl),?" is separate from "?,!" because 76, the
// slot for (hl) to (hl), is halt. "#" leaves out h and l, since a prefix would turn them into
// index halves; pairs of halves are spelled out so both come from the same index register.
constexpr InstructionForm FORMS_LD[] = {
    {"?,!", 0x40u, 1, {{OPK_REG, 3}, {OPK_REG, 0}}},
    {"(hl),?", 0x70u, 1, {{OPK_REG, 0}}},
    {"#,&h", 0x4400u, 2, {{OPK_REG, 11}, {OPK_INDEX, 0}}},
    {"#,&l", 0x4500u, 2, {{OPK_REG, 11}, {OPK_INDEX, 0}}},
    {"?,(&*)", 0x004600u, 3, {{OPK_REG, 11}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"&h,#", 0x6000u, 2, {{OPK_INDEX, 0}, {OPK_REG, 8}}},
    {"&l,#", 0x6800u, 2, {{OPK_INDEX, 0}, {OPK_REG, 8}}},
    {"(&*),?", 0x007000u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}, {OPK_REG, 8}}},
    {"ixh,ixh", 0x64DDu, 2, {}},
    {"ixh,ixl", 0x65DDu, 2, {}},
    {"ixl,ixh", 0x6CDDu, 2, {}},
    {"ixl,ixl", 0x6DDDu, 2, {}},
    {"iyh,iyh", 0x64FDu, 2, {}},
    {"iyh,iyl", 0x65FDu, 2, {}},
    {"iyl,iyh", 0x6CFDu, 2, {}},
    {"iyl,iyl", 0x6DFDu, 2, {}},
    {"a,i", 0x57EDu, 2, {}},
    {"a,r", 0x5FEDu, 2, {}},
    {"a,(bc)", 0x0Au, 1, {}},
    {"a,(de)", 0x1Au, 1, {}},
    {"i,a", 0x47EDu, 2, {}},
    {"r,a", 0x4FEDu, 2, {}},
    {"(bc),a", 0x02u, 1, {}},
    {"(de),a", 0x12u, 1, {}},
    {"sp,hl", 0xF9u, 1, {}},
    {"sp,&", 0xF900u, 2, {{OPK_INDEX, 0}}},
    {"a,(*)", 0x00003Au, 3, {{OPK_IMM16, 8}}},
    {"hl,(*)", 0x00002Au, 3, {{OPK_IMM16, 8}}},
    {"&,(*)", 0x00002A00u, 4, {{OPK_INDEX, 0}, {OPK_IMM16, 16}}},
    {"$,(*)", 0x00004BEDu, 4, {{OPK_REG, 11}, {OPK_IMM16, 16}}},
    {"(*),a", 0x000032u, 3, {{OPK_IMM16, 8}}},
    {"(*),hl", 0x000022u, 3, {{OPK_IMM16, 8}}},
    {"(*),&", 0x00002200u, 4, {{OPK_IMM16, 16}, {OPK_INDEX, 0}}},
    {"(*),$", 0x000043EDu, 4, {{OPK_IMM16, 16}, {OPK_REG, 11}}},
    {"!,*", 0x0006u, 2, {{OPK_REG, 3}, {OPK_IMM8, 8}}},
    {"&h,*", 0x002600u, 3, {{OPK_INDEX, 0}, {OPK_IMM8, 16}}},
    {"&l,*", 0x002E00u, 3, {{OPK_INDEX, 0}, {OPK_IMM8, 16}}},
    {"(&*),*", 0x00003600u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}, {OPK_IMM8, 24}}},
    {"$,*", 0x000001u, 3, {{OPK_REG, 3}, {OPK_IMM16, 8}}},
    {"&,*", 0x00002100u, 4, {{OPK_INDEX, 0}, {OPK_IMM16, 16}}},
    {},
};
constexpr InstructionForm FORMS_LDD[] = {
    {"", 0xA8EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_LDDR[] = {
    {"", 0xB8EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_LDI[] = {
    {"", 0xA0EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_LDIR[] = {
    {"", 0xB0EDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_NEG[] = {
    {"", 0x44EDu, 2, {}},
    {},
};
// The opcode is zero, so the length field alone tells that one byte is to be emitted. Leading
// zeros in a template never show how long an instruction is.
constexpr InstructionForm FORMS_NOP[] = {
    {"", 0x00u, 1, {}},
    {},
};
constexpr InstructionForm FORMS_OR[] = {
    {"!", 0xB0u, 1, {{OPK_REG, 0}}},
    {"&h", 0xB400u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0xB500u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x00B600u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*", 0x00F6u, 2, {{OPK_IMM8, 8}}},
    {},
};
constexpr InstructionForm FORMS_OTDR[] = {
    {"", 0xBBEDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_OTIR[] = {
    {"", 0xB3EDu, 2, {}},
    {},
};
// "(c)" is tried before the port expression, as for in. "(c),0" is the same encoding with register
// slot 6: 41 with 6 shifted by 3 gives 71.
constexpr InstructionForm FORMS_OUT[] = {
    {"(c),?", 0x41EDu, 2, {{OPK_REG, 11}}},
    {"(c),0", 0x71EDu, 2, {}},
    {"(*),a", 0x00D3u, 2, {{OPK_IMM8, 8}}},
    {},
};
constexpr InstructionForm FORMS_OUTD[] = {
    {"", 0xABEDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_OUTI[] = {
    {"", 0xA3EDu, 2, {}},
    {},
};
// "@" differs from "$" in its last pair, which is af instead of sp: "pop af" is C1 with code 6
// shifted by 3, or F1.
constexpr InstructionForm FORMS_POP[] = {
    {"@", 0xC1u, 1, {{OPK_REG, 3}}},
    {"&", 0xE100u, 2, {{OPK_INDEX, 0}}},
    {},
};
constexpr InstructionForm FORMS_PUSH[] = {
    {"@", 0xC5u, 1, {{OPK_REG, 3}}},
    {"&", 0xE500u, 2, {{OPK_INDEX, 0}}},
    {},
};
// The three-operand form also copies the result into a register. It has one row for ix and one for
// iy, with the prefix already in the template, because an index capture would be a fourth one and
// no form in this table holds more than three. "res 1,c,(iy+2)" emits FD CB 02 89.
constexpr InstructionForm FORMS_RES[] = {
    {"*,!", 0x80CBu, 2, {{OPK_BIT, 11}, {OPK_REG, 8}}},
    {"*,(&*)", 0x8600CB00u, 4, {{OPK_BIT, 27}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*,?,(ix*)", 0x8000CBDDu, 4, {{OPK_BIT, 27}, {OPK_REG, 24}, {OPK_DISP8, 16}}},
    {"*,?,(iy*)", 0x8000CBFDu, 4, {{OPK_BIT, 27}, {OPK_REG, 24}, {OPK_DISP8, 16}}},
    {},
};
// The empty pattern is a real form, the one without operands. It differs from the closing entry,
// whose pattern is null.
constexpr InstructionForm FORMS_RET[] = {
    {"", 0xC9u, 1, {}},
    {"nz", 0xC0u, 1, {}},
    {"z", 0xC8u, 1, {}},
    {"nc", 0xD0u, 1, {}},
    {"c", 0xD8u, 1, {}},
    {"po", 0xE0u, 1, {}},
    {"pe", 0xE8u, 1, {}},
    {"p", 0xF0u, 1, {}},
    {"m", 0xF8u, 1, {}},
    {},
};
constexpr InstructionForm FORMS_RETI[] = {
    {"", 0x4DEDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_RETN[] = {
    {"", 0x45EDu, 2, {}},
    {},
};
// The plain indexed form is register slot 6 of the three-operand one: 10 plus 6 is 16. Naming a
// register fills those low bits instead, so "rl b,(ix+5)" emits DD CB 05 10.
constexpr InstructionForm FORMS_RL[] = {
    {"!", 0x10CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x1600CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x1000CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_RLA[] = {
    {"", 0x17u, 1, {}},
    {},
};
constexpr InstructionForm FORMS_RLC[] = {
    {"!", 0x00CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x0600CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x0000CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
// This is a separate one-byte opcode, 07, while "rlc a" goes through the CB page as CB 07. The
// same holds for rla, rra and rrca.
constexpr InstructionForm FORMS_RLCA[] = {
    {"", 0x07u, 1, {}},
    {},
};
constexpr InstructionForm FORMS_RLD[] = {
    {"", 0x6FEDu, 2, {}},
    {},
};
constexpr InstructionForm FORMS_RR[] = {
    {"!", 0x18CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x1E00CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x1800CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_RRA[] = {
    {"", 0x1Fu, 1, {}},
    {},
};
constexpr InstructionForm FORMS_RRC[] = {
    {"!", 0x08CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x0E00CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x0800CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_RRCA[] = {
    {"", 0x0Fu, 1, {}},
    {},
};
constexpr InstructionForm FORMS_RRD[] = {
    {"", 0x67EDu, 2, {}},
    {},
};
// The operand is placed at bit 0, inside the opcode byte itself. "rst 28h" combines C7 and 28 into
// EF; only multiples of 8 up to 38h fit the three bits the template leaves clear.
constexpr InstructionForm FORMS_RST[] = {
    {"*", 0xC7u, 1, {{OPK_IMM8, 0}}},
    {},
};
// "hl,$" needs the ED page, unlike the same form of add. The pair's code lands at bit 3 of the
// second byte, which is a shift of 11: "sbc hl,de" is ED 52.
constexpr InstructionForm FORMS_SBC[] = {
    {"a,!", 0x98u, 1, {{OPK_REG, 0}}},
    {"a,&h", 0x9C00u, 2, {{OPK_INDEX, 0}}},
    {"a,&l", 0x9D00u, 2, {{OPK_INDEX, 0}}},
    {"a,(&*)", 0x009E00u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"a,*", 0x00DEu, 2, {{OPK_IMM8, 8}}},
    {"hl,$", 0x42EDu, 2, {{OPK_REG, 11}}},
    {},
};
constexpr InstructionForm FORMS_SCF[] = {
    {"", 0x37u, 1, {}},
    {},
};
constexpr InstructionForm FORMS_SET[] = {
    {"*,!", 0xC0CBu, 2, {{OPK_BIT, 11}, {OPK_REG, 8}}},
    {"*,(&*)", 0xC600CB00u, 4, {{OPK_BIT, 27}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*,?,(ix*)", 0xC000CBDDu, 4, {{OPK_BIT, 27}, {OPK_REG, 24}, {OPK_DISP8, 16}}},
    {"*,?,(iy*)", 0xC000CBFDu, 4, {{OPK_BIT, 27}, {OPK_REG, 24}, {OPK_DISP8, 16}}},
    {},
};
// sl1, slia and sll are three spellings of one instruction with identical rows, so a change to one
// list has to be repeated in the other two.
constexpr InstructionForm FORMS_SL1[] = {
    {"!", 0x30CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x3600CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x3000CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_SLA[] = {
    {"!", 0x20CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x2600CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x2000CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_SLIA[] = {
    {"!", 0x30CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x3600CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x3000CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_SLL[] = {
    {"!", 0x30CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x3600CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x3000CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_SRA[] = {
    {"!", 0x28CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x2E00CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x2800CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_SRL[] = {
    {"!", 0x38CBu, 2, {{OPK_REG, 8}}},
    {"(&*)", 0x3E00CB00u, 4, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"?,(&*)", 0x3800CB00u, 4, {{OPK_REG, 24}, {OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {},
};
constexpr InstructionForm FORMS_SUB[] = {
    {"!", 0x90u, 1, {{OPK_REG, 0}}},
    {"&h", 0x9400u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0x9500u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x009600u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*", 0x00D6u, 2, {{OPK_IMM8, 8}}},
    {},
};
constexpr InstructionForm FORMS_XOR[] = {
    {"!", 0xA8u, 1, {{OPK_REG, 0}}},
    {"&h", 0xAC00u, 2, {{OPK_INDEX, 0}}},
    {"&l", 0xAD00u, 2, {{OPK_INDEX, 0}}},
    {"(&*)", 0x00AE00u, 3, {{OPK_INDEX, 0}, {OPK_DISP8, 16}}},
    {"*", 0x00EEu, 2, {{OPK_IMM8, 8}}},
    {},
};

} // namespace

// A new mnemonic needs its form list above and a row here at its sorted place; a misplaced row
// stops the build at the static_assert below. The extern gives the table external linkage, which a
// constexpr array would otherwise not have.
extern constexpr MnemonicEntry MNEMONICS[] = {
    {"adc", FORMS_ADC},
    {"add", FORMS_ADD},
    {"and", FORMS_AND},
    {"bit", FORMS_BIT},
    {"call", FORMS_CALL},
    {"ccf", FORMS_CCF},
    {"cp", FORMS_CP},
    {"cpd", FORMS_CPD},
    {"cpdr", FORMS_CPDR},
    {"cpi", FORMS_CPI},
    {"cpir", FORMS_CPIR},
    {"cpl", FORMS_CPL},
    {"daa", FORMS_DAA},
    {"dec", FORMS_DEC},
    {"di", FORMS_DI},
    {"djnz", FORMS_DJNZ},
    {"ei", FORMS_EI},
    {"ex", FORMS_EX},
    {"exx", FORMS_EXX},
    {"halt", FORMS_HALT},
    {"im", FORMS_IM},
    {"in", FORMS_IN},
    {"inc", FORMS_INC},
    {"ind", FORMS_IND},
    {"indr", FORMS_INDR},
    {"ini", FORMS_INI},
    {"inir", FORMS_INIR},
    {"jp", FORMS_JP},
    {"jr", FORMS_JR},
    {"ld", FORMS_LD},
    {"ldd", FORMS_LDD},
    {"lddr", FORMS_LDDR},
    {"ldi", FORMS_LDI},
    {"ldir", FORMS_LDIR},
    {"neg", FORMS_NEG},
    {"nop", FORMS_NOP},
    {"or", FORMS_OR},
    {"otdr", FORMS_OTDR},
    {"otir", FORMS_OTIR},
    {"out", FORMS_OUT},
    {"outd", FORMS_OUTD},
    {"outi", FORMS_OUTI},
    {"pop", FORMS_POP},
    {"push", FORMS_PUSH},
    {"res", FORMS_RES},
    {"ret", FORMS_RET},
    {"reti", FORMS_RETI},
    {"retn", FORMS_RETN},
    {"rl", FORMS_RL},
    {"rla", FORMS_RLA},
    {"rlc", FORMS_RLC},
    {"rlca", FORMS_RLCA},
    {"rld", FORMS_RLD},
    {"rr", FORMS_RR},
    {"rra", FORMS_RRA},
    {"rrc", FORMS_RRC},
    {"rrca", FORMS_RRCA},
    {"rrd", FORMS_RRD},
    {"rst", FORMS_RST},
    {"sbc", FORMS_SBC},
    {"scf", FORMS_SCF},
    {"set", FORMS_SET},
    {"sl1", FORMS_SL1},
    {"sla", FORMS_SLA},
    {"slia", FORMS_SLIA},
    {"sll", FORMS_SLL},
    {"sra", FORMS_SRA},
    {"srl", FORMS_SRL},
    {"sub", FORMS_SUB},
    {"xor", FORMS_XOR},
};
// clang-format on

extern const int MNEMONIC_COUNT = sizeof(MNEMONICS) / sizeof(MNEMONICS[0]);

namespace {

// Runs entirely at compile time and returns false at the first entry that breaks a limit, so it
// costs nothing in the built program.
constexpr bool table_within_limits()
{
    // Comparing each name with its neighbour is enough: if every adjacent pair is in order, the
    // whole table is.
    const char *previous = "";
    for (const MnemonicEntry &entry : MNEMONICS) {
        size_t length = 0;
        while (entry.name[length])
            ++length;
        if (length > Z80_MAX_NAME_LENGTH)
            return false;
        // Sorted byte-wise, each name after the one before.
        size_t i = 0;
        // Finds the first position where the names differ. It cannot run past either name: the end
        // of the previous one stops it directly, and the end of the current one counts as a
        // difference.
        while (previous[i] && previous[i] == entry.name[i])
            ++i;
        // For "sl1" and "sla" the names part at '1' and 'a', 31h against 61h, which is in order. A
        // prefix such as "cp" before "cpd" passes, as its end compares as 0. A duplicate compares
        // 0 with 0 and is refused. The casts keep the order independent of whether char is signed.
        if (static_cast<unsigned char>(previous[i]) >= static_cast<unsigned char>(entry.name[i]))
            return false;
        previous = entry.name;
        int forms = 0;
        // Stops at the null pattern of the closing entry; the empty pattern of a form without
        // operands is not null and is counted. If a list lacked its closing entry, this would read
        // past the array, which is an error in a constant expression and so also stops the build.
        while (entry.forms[forms].pattern)
            ++forms;
        // The closing entry is not part of the count. The longest list, that of ld, has 40 forms.
        if (forms > Z80_MAX_FORMS)
            return false;
    }
    return true;
}
// The numbers in the message are plain text, so they have to be edited along with
// Z80_MAX_NAME_LENGTH or Z80_MAX_FORMS.
static_assert(table_within_limits(),
              "mnemonics are sorted, at most four characters long, with at most 64 forms each");

}  // namespace
