// The disassembler (see disasm.h). Every form of the instruction table is
// expanded once into the byte patterns it encodes: each register, index
// register and bit number it takes gives one pattern, and the bytes of its
// immediates, displacements and addresses are left open. An instruction is
// the first pattern, in the table's order, whose fixed bytes it holds; its
// text is the form's operand pattern with each capture written back.
#include "zsim/disasm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "asm/z80/z80.h"

namespace {

constexpr int MAX_BYTES = 4;
constexpr int MAX_FIELDS = 3;

// The register names by the codes the pattern matcher gives them.
constexpr const char *REG8[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
constexpr const char *PAIR_SP[4] = {"bc", "de", "hl", "sp"};
constexpr const char *PAIR_AF[4] = {"bc", "de", "hl", "af"};
constexpr uint8_t PREFIX_IX = 0xDD, PREFIX_IY = 0xFD;

// The field masks of the encoder, by operand kind.
constexpr uint32_t KIND_MASK[8] = {0, 0xFF, 0xFF, 0xFF, 0xFFFF, 0x7, 0x7, 0xFF};

struct Pattern {
    const char *mnemonic;
    const InstructionForm *form;
    std::array<uint8_t, MAX_BYTES> bytes;
    std::array<bool, MAX_BYTES> fixed;
    int values[MAX_FIELDS];     // each field's value (an operand's: unused)
    char captures[MAX_FIELDS];  // the pattern character of each field
};

// A field whose bytes are the instruction's operand, read from memory.
bool is_operand(const OperandField &f)
{
    return f.kind == OPK_IMM16 || f.kind == OPK_DISP8 || f.kind == OPK_REL8 ||
           (f.kind == OPK_IMM8 && f.shift >= 8);
}

// The values a field that is part of the opcode takes.
std::vector<int> field_values(const OperandField &f, char capture)
{
    std::vector<int> values;
    switch (f.kind) {
    case OPK_INDEX: return {PREFIX_IX, PREFIX_IY};
    case OPK_BIT: return {0, 1, 2, 3, 4, 5, 6, 7};
    case OPK_IMM8:  // rst: the address is the opcode's bits 3 to 5
        for (int v = 0; v <= 0x38; v += 8)
            values.push_back(v);
        return values;
    default: break;
    }
    switch (capture) {
    case '!': return {0, 1, 2, 3, 4, 5, 6, 7};
    case '?': return {0, 1, 2, 3, 4, 5, 7};
    case '#': return {0, 1, 2, 3, 7};
    default: return {0, 2, 4, 6};  // '$' and '@': the pairs
    }
}

void expand(const char *mnemonic, const InstructionForm *form, int k, const char *captures,
            int count, Pattern &p, uint32_t word, std::vector<Pattern> *out)
{
    if (k == count) {
        for (int i = 0; i < MAX_BYTES; ++i)
            p.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
        out->push_back(p);
        return;
    }
    const OperandField &f = form->fields[k];
    if (is_operand(f)) {
        p.values[k] = 0;
        expand(mnemonic, form, k + 1, captures, count, p, word, out);
        return;
    }
    for (int v : field_values(f, captures[k])) {
        p.values[k] = v;
        uint32_t bits = (static_cast<uint32_t>(v) & KIND_MASK[f.kind]) << f.shift;
        expand(mnemonic, form, k + 1, captures, count, p, word | bits, out);
    }
}

// Every pattern of the table, listed under its first byte, in the table's
// order.
const std::vector<Pattern> *patterns_by_first_byte()
{
    static const std::vector<std::vector<Pattern>> table = [] {
        std::vector<std::vector<Pattern>> by_first(256);
        for (int m = 0; m < MNEMONIC_COUNT; ++m) {
            for (const InstructionForm *form = MNEMONICS[m].forms; form->pattern; ++form) {
                char captures[MAX_FIELDS] = {};
                int count = 0;
                for (const char *c = form->pattern; *c && count < MAX_FIELDS; ++c)
                    if (std::strchr("!?#$@&*", *c))
                        captures[count++] = *c;
                Pattern p{};
                p.mnemonic = MNEMONICS[m].name;
                p.form = form;
                std::copy(captures, captures + MAX_FIELDS, p.captures);
                for (int i = 0; i < MAX_BYTES; ++i)
                    p.fixed[static_cast<size_t>(i)] = i < form->length;
                for (int k = 0; k < count; ++k) {
                    const OperandField &f = form->fields[k];
                    if (!is_operand(f))
                        continue;
                    int width = f.kind == OPK_IMM16 ? 2 : 1;
                    for (int b = 0; b < width; ++b)
                        p.fixed[static_cast<size_t>(f.shift / 8 + b)] = false;
                }
                std::vector<Pattern> all;
                expand(p.mnemonic, form, 0, captures, count, p, form->opcode, &all);
                for (const Pattern &one : all)
                    by_first[one.bytes[0]].push_back(one);
            }
        }
        return by_first;
    }();
    return table.data();
}

std::string signed_number(int value)
{
    std::string shown = value < 0 ? "-" : "+";
    shown += std::to_string(value < 0 ? -value : value);
    return shown;
}

// The text of a field in an instruction of the given bytes at address.
std::string field_text(const Pattern &p, int k, const uint8_t *bytes, uint16_t address,
                       const LoadedProgram *program)
{
    const OperandField &f = p.form->fields[k];
    int at = f.shift / 8;
    switch (f.kind) {
    case OPK_INDEX: return p.values[k] == PREFIX_IX ? "ix" : "iy";
    case OPK_BIT: return std::to_string(p.values[k]);
    case OPK_REG:
        if (p.captures[k] == '$')
            return PAIR_SP[p.values[k] / 2];
        if (p.captures[k] == '@')
            return PAIR_AF[p.values[k] / 2];
        return REG8[p.values[k]];
    case OPK_IMM8:
        return disasm_number(f.shift < 8 ? static_cast<uint32_t>(p.values[k]) : bytes[at], 2);
    case OPK_DISP8: return signed_number(static_cast<int8_t>(bytes[at]));
    case OPK_REL8: {
        int target = address + p.form->length + static_cast<int8_t>(bytes[at]);
        return disasm_address(static_cast<uint16_t>(target), program);
    }
    default: return disasm_address(static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8), program);
    }
}

// The symbol to name an address by, among several at one value: one
// outside any scope first.
const LoadSymbol *best_at(const LoadedProgram &program, std::vector<LoadSymbol>::const_iterator at)
{
    const LoadSymbol *best = &*at;
    for (auto i = at; i != program.symbols.end() && i->value == at->value; ++i)
        if (i->local.empty()) {
            best = &*i;
            break;
        }
    return best;
}

}  // namespace

std::string disasm_number(uint32_t value, int digits)
{
    if (value < 10)
        return std::to_string(value);
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    std::string shown = text[0] > '9' ? "0" : "";
    shown += text;
    shown += 'h';
    return shown;
}

std::string disasm_address(uint16_t address, const LoadedProgram *program)
{
    if (program && !program->symbols.empty()) {
        uint32_t start = program->origin;
        uint32_t end = start + static_cast<uint32_t>(program->bytes.size());
        bool inside = address >= start && address < end;
        const std::vector<LoadSymbol> &symbols = program->symbols;
        auto above = std::upper_bound(symbols.begin(), symbols.end(), static_cast<int32_t>(address),
                                      [](int32_t a, const LoadSymbol &s) { return a < s.value; });
        if (above != symbols.begin()) {
            auto below = above - 1;
            int32_t value = below->value;
            while (below != symbols.begin() && (below - 1)->value == value)
                --below;
            const LoadSymbol *s = best_at(*program, below);
            // A name for the address itself (not for a small number, which
            // is more likely a count than a place), or label+offset inside
            // the image.
            if (value == address && (inside || address >= 0x100))
                return s->name;
            if (inside && static_cast<uint32_t>(value) >= start) {
                std::string shown = s->name;
                shown += '+';
                shown += std::to_string(address - value);
                return shown;
            }
        }
    }
    return disasm_number(address, 4);
}

DisasmLine disasm_bytes(const uint8_t *bytes, size_t count, uint16_t address,
                        const LoadedProgram *program)
{
    uint8_t b[MAX_BYTES] = {};
    std::memcpy(b, bytes, count < MAX_BYTES ? count : MAX_BYTES);
    for (const Pattern &p : patterns_by_first_byte()[b[0]]) {
        bool same = true;
        for (int i = 1; i < p.form->length && same; ++i)
            same = !p.fixed[static_cast<size_t>(i)] || p.bytes[static_cast<size_t>(i)] == b[i];
        if (!same)
            continue;
        std::string text = p.mnemonic;
        if (*p.form->pattern)
            text += ' ';
        int k = 0;
        for (const char *c = p.form->pattern; *c; ++c) {
            if (k < MAX_FIELDS && std::strchr("!?#$@&*", *c))
                text += field_text(p, k++, b, address, program);
            else
                text += *c;
        }
        return DisasmLine{p.form->length, text};
    }
    // A byte no form holds: the prefix alone, or ED and the byte after it,
    // which the Z80 runs as a no-op.
    if (b[0] == 0xED)
        return DisasmLine{2, "db 0EDh," + disasm_number(b[1], 2)};
    if ((b[0] == 0xDD || b[0] == 0xFD) && b[1] == 0xCB) {
        // An index bit instruction the table has no spelling for: the Z80
        // runs its four bytes as one.
        std::string text = "db " + disasm_number(b[0], 2);
        for (int i = 1; i < 4; ++i) {
            text += ',';
            text += disasm_number(b[i], 2);
        }
        return DisasmLine{4, text};
    }
    return DisasmLine{1, "db " + disasm_number(b[0], 2)};
}

int disasm_length(const uint8_t *bytes, size_t count)
{
    int prefixes = 0;
    for (;;) {
        DisasmLine line =
            disasm_bytes(bytes + prefixes, count - static_cast<size_t>(prefixes), 0, nullptr);
        bool lone_prefix = line.length == 1 && (bytes[prefixes] == 0xDD || bytes[prefixes] == 0xFD);
        if (!lone_prefix || count - static_cast<size_t>(prefixes) <= 4)
            return prefixes + line.length;
        ++prefixes;
    }
}

DisasmLine disasm_at(const uint8_t *memory, uint16_t address, const LoadedProgram *program)
{
    uint8_t b[MAX_BYTES];
    for (int i = 0; i < MAX_BYTES; ++i)
        b[i] = memory[static_cast<uint16_t>(address + i)];
    return disasm_bytes(b, MAX_BYTES, address, program);
}
