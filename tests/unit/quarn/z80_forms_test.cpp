// The instruction table and the encoder: the table's shape, one case for
// every operand form with its exact bytes (and a check that the cases reach
// every form), and the range, overlap and form-order rules.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "asm/engine/internal.h"
#include "z80_support.h"

namespace {

// Drives the Z80 mnemonic table and instruction encoder from rows of literal text, comparing
// emitted bytes, diagnostics and counters with fixed expectations. Most checks go through one
// helper that sets up a fresh context at 100h, looks the mnemonic up, captures what the encoder
// prints and hands back a self-contained result, so rows cannot affect each other. Where a check
// needs to know which form was chosen, it walks the entry's forms itself with the pattern matcher
// and stops at the first match. The table's structure is checked on its own, and the field encoder
// is also called directly with hand-made instruction words. A new form therefore needs both a
// changed total and a row that reaches it.
struct InstructionCase {
    // Looked up exactly as written, so it must be lower case: "LD" finds no entry. Operands have
    // no such limit.
    const char *mnemonic;
    const char *operands;  // null: no operand field
    // Two digits per byte with a single blank between them. The spacing matters, because the
    // expected length is computed from the length of this string.
    const char *bytes;     // expected, hexadecimal, emitted at pc 100h
};

// Expected encodings from the Zilog opcode tables (and the well-known
// undocumented ones), one line per form at least.
const InstructionCase INSTRUCTION_CASES[] = {
    {"adc", "a,c", "89"},
    {"adc", "a,ixh", "DD 8C"},
    {"adc", "a,iyl", "FD 8D"},
    {"adc", "a,(ix+5)", "DD 8E 05"},
    {"adc", "a,12h", "CE 12"},
    {"adc", "hl,sp", "ED 7A"},
    {"add", "a,(hl)", "86"},
    {"add", "a,iyh", "FD 84"},
    {"add", "a,ixl", "DD 85"},
    {"add", "a,(iy-2)", "FD 86 FE"},
    {"add", "a,-1", "C6 FF"},
    {"add", "hl,de", "19"},
    {"add", "ix,bc", "DD 09"},
    {"add", "iy,sp", "FD 39"},
    {"add", "ix,hl", "DD 29"},
    {"add", "ix,ix", "DD 29"},
    {"add", "iy,iy", "FD 29"},
    {"and", "b", "A0"},
    {"and", "ixh", "DD A4"},
    {"and", "iyl", "FD A5"},
    {"and", "(ix)", "DD A6 00"},
    {"and", "0Fh", "E6 0F"},
    {"bit", "3,e", "CB 5B"},
    {"bit", "7,(iy+1)", "FD CB 01 7E"},
    {"call", "nz,1234h", "C4 34 12"},
    {"call", "z,1234h", "CC 34 12"},
    {"call", "nc,1234h", "D4 34 12"},
    {"call", "c,1234h", "DC 34 12"},
    {"call", "po,1234h", "E4 34 12"},
    {"call", "pe,1234h", "EC 34 12"},
    {"call", "p,1234h", "F4 34 12"},
    {"call", "m,1234h", "FC 34 12"},
    {"call", "1234h", "CD 34 12"},
    {"ccf", nullptr, "3F"},
    {"cp", "l", "BD"},
    {"cp", "ixh", "DD BC"},
    {"cp", "ixl", "DD BD"},
    {"cp", "(iy+127)", "FD BE 7F"},
    {"cp", "'A'", "FE 41"},
    {"cpd", nullptr, "ED A9"},
    {"cpdr", nullptr, "ED B9"},
    {"cpi", nullptr, "ED A1"},
    {"cpir", nullptr, "ED B1"},
    {"cpl", nullptr, "2F"},
    {"daa", nullptr, "27"},
    {"dec", "a", "3D"},
    {"dec", "ixh", "DD 25"},
    {"dec", "iyl", "FD 2D"},
    {"dec", "(ix-128)", "DD 35 80"},
    {"dec", "de", "1B"},
    {"dec", "iy", "FD 2B"},
    {"di", nullptr, "F3"},
    {"djnz", "$", "10 FE"},
    {"ei", nullptr, "FB"},
    {"ex", "af,af'", "08"},
    {"ex", "(sp),hl", "E3"},
    {"ex", "(sp),iy", "FD E3"},
    {"ex", "de,hl", "EB"},
    {"exx", nullptr, "D9"},
    {"halt", nullptr, "76"},
    {"im", "0", "ED 46"},
    {"im", "1", "ED 56"},
    {"im", "2", "ED 5E"},
    {"in", "d,(c)", "ED 50"},
    {"in", "a,(c)", "ED 78"},
    {"in", "(c)", "ED 70"},
    {"in", "f,(c)", "ED 70"},
    {"in", "a,(0FEh)", "DB FE"},
    {"inc", "h", "24"},
    {"inc", "ixh", "DD 24"},
    {"inc", "ixl", "DD 2C"},
    {"inc", "(iy+3)", "FD 34 03"},
    {"inc", "sp", "33"},
    {"inc", "ix", "DD 23"},
    {"ind", nullptr, "ED AA"},
    {"indr", nullptr, "ED BA"},
    {"ini", nullptr, "ED A2"},
    {"inir", nullptr, "ED B2"},
    {"jp", "nz,4000h", "C2 00 40"},
    {"jp", "z,4000h", "CA 00 40"},
    {"jp", "nc,4000h", "D2 00 40"},
    {"jp", "c,4000h", "DA 00 40"},
    {"jp", "po,4000h", "E2 00 40"},
    {"jp", "pe,4000h", "EA 00 40"},
    {"jp", "p,4000h", "F2 00 40"},
    {"jp", "m,4000h", "FA 00 40"},
    {"jp", "(hl)", "E9"},
    {"jp", "(iy)", "FD E9"},
    {"jp", "4000h", "C3 00 40"},
    {"jr", "nz,$+5", "20 03"},
    {"jr", "z,$", "28 FE"},
    {"jr", "nc,$+2", "30 00"},
    {"jr", "c,$-3", "38 FB"},
    {"jr", "$+129", "18 7F"},
    {"ld", "b,c", "41"},
    {"ld", "a,(hl)", "7E"},
    {"ld", "(hl),e", "73"},
    {"ld", "e,ixh", "DD 5C"},
    {"ld", "a,iyl", "FD 7D"},
    {"ld", "l,(ix+4)", "DD 6E 04"},
    {"ld", "ixh,b", "DD 60"},
    {"ld", "iyl,a", "FD 6F"},
    {"ld", "(iy-1),h", "FD 74 FF"},
    {"ld", "ixh,ixh", "DD 64"},
    {"ld", "ixh,ixl", "DD 65"},
    {"ld", "ixl,ixh", "DD 6C"},
    {"ld", "ixl,ixl", "DD 6D"},
    {"ld", "iyh,iyh", "FD 64"},
    {"ld", "iyh,iyl", "FD 65"},
    {"ld", "iyl,iyh", "FD 6C"},
    {"ld", "iyl,iyl", "FD 6D"},
    {"ld", "a,i", "ED 57"},
    {"ld", "a,r", "ED 5F"},
    {"ld", "a,(bc)", "0A"},
    {"ld", "a,(de)", "1A"},
    {"ld", "i,a", "ED 47"},
    {"ld", "r,a", "ED 4F"},
    {"ld", "(bc),a", "02"},
    {"ld", "(de),a", "12"},
    {"ld", "sp,hl", "F9"},
    {"ld", "sp,ix", "DD F9"},
    {"ld", "a,(1234h)", "3A 34 12"},
    {"ld", "hl,(1234h)", "2A 34 12"},
    {"ld", "iy,(1234h)", "FD 2A 34 12"},
    {"ld", "de,(1234h)", "ED 5B 34 12"},
    {"ld", "sp,(1234h)", "ED 7B 34 12"},
    {"ld", "(1234h),a", "32 34 12"},
    {"ld", "(1234h),hl", "22 34 12"},
    {"ld", "(1234h),ix", "DD 22 34 12"},
    {"ld", "(1234h),bc", "ED 43 34 12"},
    {"ld", "c,0", "0E 00"},
    {"ld", "(hl),5", "36 05"},
    {"ld", "ixh,7", "DD 26 07"},
    {"ld", "iyl,8", "FD 2E 08"},
    {"ld", "(ix+2),3", "DD 36 02 03"},
    {"ld", "sp,0FFFFh", "31 FF FF"},
    {"ld", "bc,1", "01 01 00"},
    {"ld", "ix,1234h", "DD 21 34 12"},
    {"ldd", nullptr, "ED A8"},
    {"lddr", nullptr, "ED B8"},
    {"ldi", nullptr, "ED A0"},
    {"ldir", nullptr, "ED B0"},
    {"neg", nullptr, "ED 44"},
    {"nop", nullptr, "00"},
    {"or", "d", "B2"},
    {"or", "ixh", "DD B4"},
    {"or", "ixl", "DD B5"},
    {"or", "(iy+0)", "FD B6 00"},
    {"or", "80h", "F6 80"},
    {"otdr", nullptr, "ED BB"},
    {"otir", nullptr, "ED B3"},
    {"out", "(c),a", "ED 79"},
    {"out", "(c),0", "ED 71"},
    {"out", "(10h),a", "D3 10"},
    {"outd", nullptr, "ED AB"},
    {"outi", nullptr, "ED A3"},
    {"pop", "af", "F1"},
    {"pop", "ix", "DD E1"},
    {"push", "bc", "C5"},
    {"push", "iy", "FD E5"},
    {"res", "0,b", "CB 80"},
    {"res", "5,(ix+6)", "DD CB 06 AE"},
    {"res", "2,c,(ix+1)", "DD CB 01 91"},
    {"res", "7,a,(iy-1)", "FD CB FF BF"},
    {"ret", nullptr, "C9"},
    {"ret", "nz", "C0"},
    {"ret", "z", "C8"},
    {"ret", "nc", "D0"},
    {"ret", "c", "D8"},
    {"ret", "po", "E0"},
    {"ret", "pe", "E8"},
    {"ret", "p", "F0"},
    {"ret", "m", "F8"},
    {"reti", nullptr, "ED 4D"},
    {"retn", nullptr, "ED 45"},
    {"rl", "c", "CB 11"},
    {"rl", "(ix+1)", "DD CB 01 16"},
    {"rl", "b,(iy+2)", "FD CB 02 10"},
    {"rla", nullptr, "17"},
    {"rlc", "(hl)", "CB 06"},
    {"rlc", "(iy+0)", "FD CB 00 06"},
    {"rlc", "a,(ix+3)", "DD CB 03 07"},
    {"rlca", nullptr, "07"},
    {"rld", nullptr, "ED 6F"},
    {"rr", "d", "CB 1A"},
    {"rr", "(ix+5)", "DD CB 05 1E"},
    {"rr", "e,(ix+5)", "DD CB 05 1B"},
    {"rra", nullptr, "1F"},
    {"rrc", "e", "CB 0B"},
    {"rrc", "(iy+1)", "FD CB 01 0E"},
    {"rrc", "h,(iy+1)", "FD CB 01 0C"},
    {"rrca", nullptr, "0F"},
    {"rrd", nullptr, "ED 67"},
    {"rst", "38h", "FF"},
    {"rst", "8", "CF"},
    {"sbc", "a,a", "9F"},
    {"sbc", "a,ixh", "DD 9C"},
    {"sbc", "a,iyl", "FD 9D"},
    {"sbc", "a,(ix+1)", "DD 9E 01"},
    {"sbc", "a,2", "DE 02"},
    {"sbc", "hl,bc", "ED 42"},
    {"scf", nullptr, "37"},
    {"set", "1,h", "CB CC"},
    {"set", "6,(iy+9)", "FD CB 09 F6"},
    {"set", "0,l,(ix+2)", "DD CB 02 C5"},
    {"set", "3,a,(iy+1)", "FD CB 01 DF"},
    {"sl1", "b", "CB 30"},
    {"sl1", "(ix+1)", "DD CB 01 36"},
    {"sl1", "c,(iy+2)", "FD CB 02 31"},
    {"sla", "(hl)", "CB 26"},
    {"sla", "(iy+4)", "FD CB 04 26"},
    {"sla", "d,(ix+4)", "DD CB 04 22"},
    {"slia", "a", "CB 37"},
    {"slia", "(iy)", "FD CB 00 36"},
    {"slia", "l,(ix)", "DD CB 00 35"},
    {"sll", "h", "CB 34"},
    {"sll", "(ix+7)", "DD CB 07 36"},
    {"sll", "e,(iy+7)", "FD CB 07 33"},
    {"sra", "c", "CB 29"},
    {"sra", "(ix+1)", "DD CB 01 2E"},
    {"sra", "b,(ix+1)", "DD CB 01 28"},
    {"srl", "a", "CB 3F"},
    {"srl", "(iy+2)", "FD CB 02 3E"},
    {"srl", "a,(iy+2)", "FD CB 02 3F"},
    {"sub", "e", "93"},
    {"sub", "ixh", "DD 94"},
    {"sub", "iyl", "FD 95"},
    {"sub", "(ix+1)", "DD 96 01"},
    {"sub", "10", "D6 0A"},
    {"xor", "a", "AF"},
    {"xor", "iyh", "FD AC"},
    {"xor", "ixl", "DD AD"},
    {"xor", "(iy-5)", "FD AE FB"},
    {"xor", "0FFh", "EE FF"},
};

// Holds copies of the results, so they stay usable after the context that produced them is gone.
struct Assembled {
    // Same hexadecimal layout as the tables; empty when nothing was placed, as in an earlier pass
    // or when no form matches.
    std::string bytes;
    // The full captured text, location prefixes included, so expectations have to add those
    // prefixes before comparing.
    std::string messages;
    // Both counters are read after the instruction. They stay 0 only if the mnemonic was not
    // found, which no successful row can give, since assembly starts at 100h.
    int32_t pc = 0;
    int32_t load_pc = 0;
};

// Assembles one instruction at pc = load_pc = 100h.
Assembled assemble_one(const char *mnemonic, const char *operands, bool final_pass = true,
                       const std::vector<std::pair<const char *, int32_t>> &symbols = {})
{
    // With final_pass false the encoder counts bytes but neither evaluates operands nor places
    // anything.
    Z80Context z(final_pass);
    // Symbols have to exist before the instruction is assembled, because operands are evaluated
    // during that call.
    for (const auto &[name, value] : symbols)
        asm_define_symbol(z.ctx, name, value);
    // A start other than 0 keeps an absolute target apart from a distance: "jr 0" here is 0 - 102h
    // = -258 and out of range, while at address 0 it would be -2 and fit.
    z.ctx->pc = z.ctx->load_pc = 0x100;
    const MnemonicEntry *entry = z80_find_mnemonic(mnemonic);
    // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
    // returning void. The test for null below then keeps the missing entry from reaching the
    // assembler.
    EXPECT_NE(entry, nullptr) << mnemonic;
    Assembled out;
    if (!entry)
        return out;
    // The lambda runs inside the capture, so messages printed by this one call are collected and
    // nothing from the symbol setup is mixed in.
    out.messages = z80_capture([&] { z80_assemble_instruction(z.ctx, entry, operands); });
    out.bytes = z80_hex(z.image());
    out.pc = z.ctx->pc;
    out.load_pc = z.ctx->load_pc;
    return out;
}

// Relies on the list ending in an entry with a null pattern. The result is also the index of that
// end entry, which the table test uses to inspect it.
int count_forms(const MnemonicEntry &entry)
{
    int n = 0;
    while (entry.forms[n].pattern)
        n++;
    return n;
}

TEST(Z80Table, SortedCountedAndConsistent)
{
    // Fatal, because everything below walks the table by this count. Adding or removing a mnemonic
    // means changing the number here.
    ASSERT_EQ(MNEMONIC_COUNT, 70);
    int forms = 0;
    for (int i = 0; i < MNEMONIC_COUNT; i++) {
        const MnemonicEntry &entry = MNEMONICS[i];
        // Strictly less, so a duplicate name fails as well as a misplaced one.
        if (i > 0) {
            EXPECT_LT(std::strcmp(MNEMONICS[i - 1].name, entry.name), 0) << entry.name;
        }
        // Lookup distinguishes case, so a capital letter in a table name would make the entry
        // unreachable from lower-case text.
        for (const char *c = entry.name; *c; c++)
            EXPECT_FALSE(*c >= 'A' && *c <= 'Z') << entry.name;
        int n = count_forms(entry);
        EXPECT_GT(n, 0) << entry.name;
        for (int f = 0; f < n; f++) {
            const InstructionForm &form = entry.forms[f];
            // Each of these seven characters in a pattern stands for one captured piece of operand
            // text. The loop stops before the terminator, which matters because strchr would find
            // the terminating zero of the set and count it too.
            int captures = 0;
            for (const char *c = form.pattern; *c; c++)
                captures += std::strchr("*!?#$@&", *c) != nullptr;
            int fields = 0;
            for (const OperandField &field : form.fields)
                fields += field.kind != OPK_NONE;
            // Captures and fields pair up one to one. A capture without a field would be dropped
            // from the encoding, and a field without a capture would have no text to encode.
            EXPECT_EQ(captures, fields) << entry.name << " \"" << form.pattern << "\"";
            // Used fields must come first, without gaps. With kinds {X, none, Y} the count is 2,
            // and this loop then finds Y at index 2 and fails.
            for (int k = fields; k < 3; k++)
                EXPECT_EQ(form.fields[k].kind, OPK_NONE) << entry.name << " " << form.pattern;
            EXPECT_GE(form.length, 1);
            EXPECT_LE(form.length, 4);
            // The template must fit in the form's length: a 2-byte form such as 40CBh shifted
            // right by 16 leaves 0, while a stray third byte would remain. Length 4 is left out
            // because shifting a 32-bit value by 32 is undefined in C++.
            if (form.length < 4) {
                EXPECT_EQ(form.opcode >> (8 * form.length), 0u)
                    << entry.name << " " << form.pattern;
            }
        }
        // The end entry is all zero.
        const InstructionForm &end = entry.forms[n];
        // n is the index of the end entry, one past the last usable form. The null pattern is what
        // stopped the count, so only the remaining members are checked here.
        EXPECT_EQ(end.opcode, 0u);
        EXPECT_EQ(end.length, 0);
        for (const OperandField &field : end.fields) {
            EXPECT_EQ(field.kind, 0);
            EXPECT_EQ(field.shift, 0);
        }
        forms += n;
    }
    // The total over all mnemonics. A form lost from one list changes it even though that list is
    // still well formed, which the checks for each entry would not notice.
    EXPECT_EQ(forms, 226);
    // "sl1" sorts before "sla" byte-wise.
    EXPECT_NE(z80_find_mnemonic("sl1"), nullptr);
}

TEST(Z80Table, FindMnemonic)
{
    // Compares addresses, not names: the lookup must return the table's own entry, since callers
    // go on to walk its forms.
    for (int i = 0; i < MNEMONIC_COUNT; i++)
        EXPECT_EQ(z80_find_mnemonic(MNEMONICS[i].name), &MNEMONICS[i]) << MNEMONICS[i].name;
    // Near misses: wrong case, a prefix of real names ("sl"), a real name with something after it
    // ("nopx", "xor "), the empty string, and the directive names "equ" and "db", which do not
    // belong in this table.
    for (const char *name : {"", "LD", "a", "zzz", "ld.", "sl", "xor ", "nopx", "equ", "db"})
        EXPECT_EQ(z80_find_mnemonic(name), nullptr) << name;
}

TEST(Z80Encode, EveryFormGivesItsBytes)
{
    // Keyed by the address of the form inside the static table, so the same form reached from
    // several rows counts once and can be looked up again in the final loop.
    std::set<const InstructionForm *> reached;
    for (const InstructionCase &c : INSTRUCTION_CASES) {
        // A null operand field is replaced by "" here because building a std::string from a null
        // pointer is undefined. The call below still gets the null itself.
        SCOPED_TRACE(std::string(c.mnemonic) + " " + (c.operands ? c.operands : ""));
        Assembled a = assemble_one(c.mnemonic, c.operands);
        EXPECT_EQ(a.bytes, c.bytes);
        EXPECT_EQ(a.messages, "");
        // Each byte takes two digits and a blank, except that the last has no blank: "DD 8E 05"
        // has 8 characters, and (8 + 1) / 3 = 3 bytes.
        int length = static_cast<int>((std::strlen(c.bytes) + 1) / 3);
        EXPECT_EQ(a.pc, 0x100 + length);
        // Nothing here separates the load address from the run address, so both counters must
        // advance by the same amount.
        EXPECT_EQ(a.load_pc, 0x100 + length);
        // Which form took it: the first whose pattern matches.
        const MnemonicEntry *entry = z80_find_mnemonic(c.mnemonic);
        ASSERT_NE(entry, nullptr);
        Z80Context z;
        // Three slots match the three operand fields that a form can have.
        char *captures[3];
        for (const InstructionForm *form = entry->forms; form->pattern; form++) {
            int matched = pattern_match(z.ctx, form->pattern, c.operands, captures);
            // Released on every round, matched or not, before the result is looked at. Only the
            // fact of the match is needed, so the break below leaves nothing behind.
            pattern_free_captures(z.ctx, captures);
            if (matched) {
                reached.insert(form);
                // Later forms may match the same text, for instance an immediate form that accepts
                // any expression. Without the break they would be marked as reached although the
                // encoder never got to them, and a missing row would go unnoticed.
                break;
            }
        }
    }
    // The check in the other direction, from table to rows. It fails for a form with no row, and
    // also for one whose intended row is taken by an earlier form in the list.
    for (int i = 0; i < MNEMONIC_COUNT; i++)
        for (const InstructionForm *form = MNEMONICS[i].forms; form->pattern; form++)
            EXPECT_TRUE(reached.count(form))
                << "no case for " << MNEMONICS[i].name << " \"" << form->pattern << "\"";
}

// Encodings the other forms' order, ranges and checks decide.
struct EdgeCase {
    const char *mnemonic;
    const char *operands;
    // Empty when no form matches. For a value out of range it still holds bytes, because the error
    // is reported and the truncated value is placed.
    const char *bytes;
    const char *messages;  // after the location prefix, one per line: E: error, W: warning, N: note
};

// Rows with errors pin the truncated bytes too. "ld a,-129" is FFFFFF7Fh and places 7F; "bit 8,a"
// keeps the low three bits, 0, and gives CB 47. For "jr $+130" the distance is 182h - 102h = 80h,
// one past +127. "rst 300" fails twice: 12Ch does not fit a byte, and its low byte 2Ch shares bit
// 2 with the template C7h, giving EF. "rst 256" fails once, since its low byte is 0 and touches no
// template bit.
const EdgeCase EDGE_CASES[] = {
    // Relative jumps count from the instruction's address + 2.
    {"jr", "$", "18 FE", ""},
    {"jr", "$+130", "18 80",
     "E:Value 80h exceeds range of argument\nN:jr reaches -128 to +127 bytes from the next "
     "instruction; the target is +128 bytes away: use jp LABEL with LABEL at the target\n"},
    {"djnz", "$-126", "10 80", ""},
    {"djnz", "$-127", "10 7F",
     "E:Value FFFFFF7Fh exceeds range of argument\nN:djnz reaches -128 to +127 bytes from the "
     "next instruction; the target is -129 bytes away: use dec b and jp nz,LABEL with LABEL at the target\n"},
    {"jr", "0", "18 FE",
     "E:Value FFFFFEFEh exceeds range of argument\nN:jr reaches -128 to +127 bytes from the next "
     "instruction; the target is -258 bytes away: use jp 0\n"},
    // rst: the operand must not touch the template's bits.
    {"rst", "0", "C7", ""},
    {"rst", "30h", "F7", ""},
    {"rst", "9", "CF", "E:Invalid value 9h\n"},
    {"rst", "7", "C7", "E:Invalid value 7h\n"},
    {"rst", "300", "EF", "E:Value 12Ch exceeds range of argument\nE:Invalid value 12Ch\n"},
    {"rst", "256", "C7", "E:Value 100h exceeds range of argument\n"},
    // Ranges of the kinds.
    {"ld", "a,256", "3E 00", "E:Value 100h exceeds range of argument\n"},
    {"ld", "a,255", "3E FF", ""},
    {"ld", "a,-128", "3E 80", ""},
    {"ld", "a,-129", "3E 7F", "E:Value FFFFFF7Fh exceeds range of argument\n"},
    {"ld", "hl,-1", "21 FF FF", ""},
    {"ld", "hl,-32768", "21 00 80", ""},
    {"ld", "hl,-32769", "21 FF 7F", "E:Value FFFF7FFFh exceeds range of argument\n"},
    {"ld", "hl,65536", "21 00 00", "E:Value 10000h exceeds range of argument\n"},
    {"ld", "(ix+127),0", "DD 36 7F 00", ""},
    {"ld", "(ix+128),0", "DD 36 80 00", "E:Value 80h exceeds range of argument\n"},
    {"ld", "(ix-129),0", "DD 36 7F 00", "E:Value FFFFFF7Fh exceeds range of argument\n"},
    {"ld", "a,(ix+255)", "DD 7E FF", "E:Value FFh exceeds range of argument\n"},
    {"bit", "8,a", "CB 47", "E:Value 8h exceeds range of argument\n"},
    {"bit", "-1,a", "CB 7F", "E:Value FFFFFFFFh exceeds range of argument\n"},
    {"set", "9,(iy+1)", "FD CB 01 CE", "E:Value 9h exceeds range of argument\n"},
    // Displacements: empty is 0, signs are part of the capture.
    {"ld", "a,(ix)", "DD 7E 00", ""},
    {"ld", "a,( ix )", "DD 7E 00", ""},
    {"ld", "(iy-1),7", "FD 36 FF 07", ""},
    {"ld", "a,(ix+2*3)", "DD 7E 06", ""},
    {"ld", "a,(ix+)", "DD 7E 00",
     "E:Unexpected end of expression (expecting '(', value, or unary operator)\n"},
    // Parentheses around a whole operand.
    {"jp", "(4000h)", "C3 00 40", "W:Extraneous parentheses in argument expression\n"},
    {"jp", "(hl)", "E9", ""},
    {"jp", "(ix)", "DD E9", ""},
    {"ld", "a,(5)", "3A 05 00", ""},
    {"ld", "a,((5))", "3A 05 00", "W:Extraneous parentheses in argument expression\n"},
    {"ld", "a,(2)+3", "3E 05", ""},
    // Form order.
    {"ld", "hl,(1234h)", "2A 34 12", ""},
    {"ld", "ixh,iyl", "DD 26 00",
     "E:Undefined label 'iyl'\nN:'iyl' is a register; ld has no form 'ld ixh,iyl' (ld ixh "
     "takes: <k>, ixh, ixl, <n>)\n"},
    {"ld", "h,ixl", "26 00",
     "E:Undefined label 'ixl'\nN:'ixl' is a register; ld has no form 'ld h,ixl' (ld h takes: "
     "<r>, (<xy>+<d>), <n>)\n"},
    {"sub", "a,5", "D6 00",
     "E:Undefined label 'a'\nN:'a' is a register; sub has no form 'sub a,5' (sub takes one "
     "operand: <r>, <xy>h, <xy>l, (<xy>+<d>), <n>)\n"},
    // The undefined label alone: no range error for the 0 read in its place.
    {"jr", "po,$", "18 FE", "E:Undefined label 'po'\n"},
    {"add", "5", "", "E:Unknown argument form 'add 5'\n"},
    // An index register adds to itself alone, or through hl.
    {"add", "ix,iy", "", "E:Unknown argument form 'add ix,iy'\n"},
    {"add", "iy,ix", "", "E:Unknown argument form 'add iy,ix'\n"},
    {"add", "iy,hl", "FD 29", ""},
    {"im", "1+0", "", "E:Unknown argument form 'im 1+0'\n"},
    {"im", "3", "", "E:Unknown argument form 'im 3'\n"},
    {"push", nullptr, "", "E:Unknown argument form 'push '\n"},
    {"push", "sp", "", "E:Unknown argument form 'push sp'\n"},
    {"pop", "af'", "", "E:Unknown argument form 'pop af''\n"},
    {"nop", "5", "", "E:Unknown argument form 'nop 5'\n"},
    {"ex", "af,af", "", "E:Unknown argument form 'ex af,af'\n"},
    {"in", "a,(c)", "ED 78", ""},
    {"sl1", "b", "CB 30", ""},
    {"sll", "b", "CB 30", ""},
    {"slia", "b", "CB 30", ""},
    // Case and blanks do not matter.
    {"ld", "A,(IX+5)", "DD 7E 05", ""},
    {"ld", "A , ( Hl )", "7E", ""},
    {"jp", "NZ,4000H", "C2 00 40", ""},
    {"ex", "AF,AF'", "08", ""},
    {"add", "IX,IX", "DD 29", ""},
    {"add", "Iy , iY", "FD 29", ""},
    {"ld", "IXH,IXL", "DD 65", ""},
    {"res", "1,b,(iy+2)", "FD CB 02 88", ""},
    {"bit", "3,(ix+5)", "DD CB 05 5E", ""},
    {"rl", "c,(ix+1)", "DD CB 01 11", ""},
};

// Turns the short notation into the text the assembler prints, so that rows need not repeat the
// location. An empty spec gives an empty string, which lets the same comparison assert silence.
std::string expand_messages(const char *spec)
{
    std::string out;
    for (const char *p = spec; *p;) {
        const char *nl = std::strchr(p, '\n');
        // The last line may lack its newline and then runs to the end of the spec.
        std::string line(p, nl ? nl : p + std::strlen(p));
        // Letters other than W and N count as an error, so a mistyped letter shows up as a
        // mismatch against the error prefix.
        const char *prefix = line[0] == 'W' ? Z80_WARN : line[0] == 'N' ? Z80_NOTE : Z80_ERR;
        // Drops the letter and colon. Each line needs at least those two characters, because
        // substr throws when the start lies past the end; a blank line in a spec is therefore not
        // allowed.
        out += prefix + line.substr(2) + "\n";
        // Without a newline this lands on the terminator and ends the loop.
        p = nl ? nl + 1 : p + line.size();
    }
    return out;
}

TEST(Z80Encode, RangesOverlapsAndFormOrder)
{
    for (const EdgeCase &c : EDGE_CASES) {
        SCOPED_TRACE(std::string(c.mnemonic) + " " + (c.operands ? c.operands : "(none)"));
        Assembled a = assemble_one(c.mnemonic, c.operands);
        EXPECT_EQ(a.bytes, c.bytes);
        // Compares the whole text, so the order of messages and the absence of extra ones are
        // checked as well.
        EXPECT_EQ(a.messages, expand_messages(c.messages));
    }
}

// The same operand texts as in the form-order rows, but with the register-like names defined as
// symbols, so the undefined-label error and its note no longer appear.
TEST(Z80Encode, SymbolsInOperands)
{
    // Register-like names fall through to the immediate forms and read as labels.
    Assembled a = assemble_one("ld", "ixh,iyl", true, {{"iyl", 5}});
    EXPECT_EQ(a.bytes, "DD 26 05");
    EXPECT_EQ(a.messages, "");
    // No form of sub takes "a,5" as two operands, so the immediate form captures the whole text.
    // With a defined, evaluation gets past the name and stops at the comma, and the byte placed is
    // 0.
    a = assemble_one("sub", "a,5", true, {{"a", 1}});
    EXPECT_EQ(a.bytes, "D6 00");
    EXPECT_EQ(a.messages, std::string(Z80_ERR) + "Invalid character ',' in expression\n");
    a = assemble_one("call", "target", true, {{"target", 0xBEEF}});
    // Addresses are stored low byte first: BEEFh becomes EF BE.
    EXPECT_EQ(a.bytes, "CD EF BE");
    a = assemble_one("jr", "target", true, {{"target", 0x180}});
    // The distance counts from the next instruction: 180h - 102h = 7Eh.
    EXPECT_EQ(a.bytes, "18 7E");
}

// A register name where the instruction has no form for it is read as a
// label; the note after "Undefined label" gives the shapes that the forms
// take at the operand where they part from the text.
struct RegisterNoteCase {
    const char *mnemonic;
    const char *operands;
    // The name that evaluation meets first, which need not be the operand a reader would blame. In
    // "ld (hl),bc" the form for storing bc at an address matches, so hl is read as that address
    // and is the one reported.
    const char *name;   // the register reported
    // Written without the parentheses, which the test adds when it builds the expected note.
    const char *takes;  // the note's part in parentheses
};

// The rows vary how far the text agrees with some form before they part. In "ld bc,de" the first
// operand fits, so the note lists what may follow "ld bc"; in "jp hl" nothing fits and the note
// lists the first operands. With too many operands the last capture swallows the rest: "ld a,b,c"
// evaluates "b,c" as the immediate, so b is reported and the note also states how many operands ld
// takes.
const RegisterNoteCase REGISTER_NOTE_CASES[] = {
    // The second operand, after a first one that some forms take.
    {"ld", "bc,de", "de", "ld bc takes: (<nn>), <nn>"},
    {"ld", "sp,bc", "bc", "ld sp takes: hl, <xy>, (<nn>), <nn>"},
    {"ld", "(hl),bc", "hl", "ld (hl) takes: <g>, <n>"},
    {"ld", "(bc),hl", "bc", "ld (bc) takes: a"},
    {"add", "a,hl", "hl", "add a takes: <r>, <xy>h, <xy>l, (<xy>+<d>), <n>"},
    {"in", "a,(b)", "b", "in a takes: (c), (<n>)"},
    {"jr", "z,a", "a", "jr z takes: <e>"},
    {"call", "nz,hl", "hl", "call nz takes: <nn>"},
    {"res", "0,a,(ix+b)", "b", "res 0,a takes: (ix+<d>), (iy+<d>)"},
    // The first operand.
    {"jp", "hl", "hl", "jp takes: (hl), (<xy>), <nn>"},
    {"rst", "a", "a", "rst takes: <p>"},
    {"bit", "b,a", "b", "bit takes as its first operand: <b>"},
    {"out", "(b),a", "b", "out takes as its first operand: (c), (<n>)"},
    // More operands than any form takes.
    {"sub", "a,5", "a", "sub takes one operand: <r>, <xy>h, <xy>l, (<xy>+<d>), <n>"},
    {"djnz", "b,loop", "b", "djnz takes one operand: <e>"},
    {"ld", "a,b,c", "b",
     "ld takes two operands; ld a takes: <r>, <xy>h, <xy>l, (<xy>+<d>), i, r, (bc), (de), "
     "(<nn>), <n>"},
    {"jp", "nz,a,b", "a", "jp takes one or two operands; jp nz takes: <nn>"},
};

// Builds the expected error and note from the row, so the note has to quote the instruction just
// as it was written.
TEST(Z80Notes, RegisterReadAsLabel)
{
    for (const RegisterNoteCase &c : REGISTER_NOTE_CASES) {
        SCOPED_TRACE(std::string(c.mnemonic) + " " + c.operands);
        Assembled a = assemble_one(c.mnemonic, c.operands);
        std::string want = std::string(Z80_ERR) + "Undefined label '" + c.name + "'\n" + Z80_NOTE +
                           "'" + c.name + "' is a register; " + c.mnemonic + " has no form '" +
                           c.mnemonic + " " + c.operands + "' (" + c.takes + ")\n";
        // A relative jump's range message may follow (the label reads 0).
        EXPECT_EQ(a.messages.substr(0, want.size()), want);
    }
    // Any other name gets no such note, nor does a data item.
    EXPECT_EQ(assemble_one("ld", "bc,dee").messages,
              std::string(Z80_ERR) + "Undefined label 'dee'\n");
    // "de" is a register name, but here the field encoder is called directly in a fresh context,
    // with no instruction being assembled. There are no forms to describe, so the error stands
    // alone.
    Z80Context z;
    EXPECT_EQ(z80_capture([&] { z80_encode_field(z.ctx, 0, "de", OPK_IMM16, 0); }),
              std::string(Z80_ERR) + "Undefined label 'de'\n");
}

// Each line would report something in the final pass: an undefined label, a distance or
// displacement out of range, a bad rst address, a bit number above 7. Silence here shows that
// evaluation really is skipped.
TEST(Z80Encode, EarlierPassesOnlyCount)
{
    // Before the final pass nothing is evaluated or placed; the counters move
    // by the form's length.
    for (const char *line : {"ld a,undefined", "jr $+1000", "rst 9", "ld (ix+300),1", "bit 9,a"}) {
        SCOPED_TRACE(line);
        // Splits at the first blank, so each line in the list must contain one. The operand text
        // is used in place, as the rest of the literal.
        const char *space = std::strchr(line, ' ');
        std::string mnemonic(line, space);
        Assembled a = assemble_one(mnemonic.c_str(), space + 1, false);
        EXPECT_EQ(a.messages, "");
        EXPECT_EQ(a.bytes, "");
        const MnemonicEntry *entry = z80_find_mnemonic(mnemonic.c_str());
        Z80Context z;
        char *captures[3];
        // Found by walking the forms rather than written into the rows, so the expectation follows
        // the table.
        int length = 0;
        for (const InstructionForm *form = entry->forms; form->pattern; form++) {
            int matched = pattern_match(z.ctx, form->pattern, space + 1, captures);
            pattern_free_captures(z.ctx, captures);
            if (matched) {
                length = form->length;
                break;
            }
        }
        // The size depends on the chosen form and not on operand values: "ld (ix+300),1" moves the
        // counter by 4 to 104h though 300 does not fit. Passes that disagreed on sizes would give
        // labels different addresses.
        EXPECT_EQ(a.pc, 0x100 + length);
        EXPECT_EQ(a.load_pc, 0x100 + length);
    }
    // No form: reported in every pass, counters stay.
    Assembled a = assemble_one("add", "5", false);
    // Matching a form needs no symbol values, so this failure can already be reported while
    // operands are not yet evaluated.
    EXPECT_EQ(a.messages, std::string(Z80_ERR) + "Unknown argument form 'add 5'\n");
    EXPECT_EQ(a.pc, 0x100);
}

// The arguments after the context are the instruction word so far, the operand text, the kind of
// field and the bit position to place it at. The result is the word with the field added, low byte
// first in memory order.
TEST(Z80Encode, FieldEncoder)
{
    Z80Context z;
    std::string messages;
    uint32_t word = 0;
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0, "(5)", OPK_IMM8, 0); });
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(messages, std::string(Z80_WARN) + "Extraneous parentheses in argument expression\n");
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0, "-2", OPK_IMM16, 0); });
    // Negative values are cut to the width of the field: -2 is FFFFFFFEh and leaves FFFEh, with no
    // sign bits spilling into the upper half of the word.
    EXPECT_EQ(word, 0xFFFEu);
    EXPECT_EQ(messages, "");
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0x100, "$DD", OPK_INDEX, 0); });
    // The bits already in the word survive: 100h combined with DDh gives 1DDh. Here "$" followed
    // by digits is a hexadecimal number, not the current address.
    EXPECT_EQ(word, 0x1DDu);
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0, "$DC", OPK_INDEX, 0); });
    // This kind accepts only particular values, not a whole byte range. DCh is refused, yet still
    // placed, as with other range errors.
    EXPECT_EQ(word, 0xDCu);
    EXPECT_EQ(messages, std::string(Z80_ERR) + "Value DCh exceeds range of argument\n");
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0x40CB, "2", OPK_REG, 8); });
    // Register number 2 moved up by 8 bits is 200h, which turns 40CBh into 42CBh. The CB prefix in
    // the low byte is untouched.
    EXPECT_EQ(word, 0x42CBu);
    // An empty displacement is 0; an empty immediate is an error.
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0, "", OPK_DISP8, 16); });
    // This is what lets "(ix)" share a form with "(ix+5)": the capture is simply empty.
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(messages, "");
    messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0, "", OPK_IMM8, 8); });
    EXPECT_EQ(messages,
              std::string(Z80_ERR) +
                  "Unexpected end of expression (expecting '(', value, or unary operator)\n");
    // A kind outside the table.
    for (int kind : {0, 8, 200}) {
        messages = z80_capture([&] { word = z80_encode_field(z.ctx, 0x12, "5", kind, 0); });
        // The word comes back unchanged, so a bad kind cannot damage an opcode. The text is still
        // evaluated, which is why the second message can show the value 5.
        EXPECT_EQ(word, 0x12u);
        EXPECT_EQ(messages, std::string(Z80_ERR) + "Internal error: bad argument type\n" + Z80_ERR +
                                "Value 5h exceeds range of argument\n");
    }
    // Not evaluated before the final pass.
    Z80Context early(false);
    // The text divides by zero, names an undefined symbol and ends on an operator. Evaluating any
    // part of it would leave a message, so an empty capture and the unchanged word 7 show that the
    // call returned early.
    messages =
        z80_capture([&] { word = z80_encode_field(early.ctx, 7, "1/0+undefined+", OPK_IMM8, 8); });
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(messages, "");
}

}  // namespace
