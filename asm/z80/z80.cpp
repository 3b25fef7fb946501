// The Z80 instruction encoder: finds a mnemonic in the instruction table,
// picks the first operand form whose pattern matches the operand text, and
// either emits the form's bytes with its operand fields filled in (final
// pass) or advances the location counters by the form's length (earlier
// passes). The field encoder evaluates one operand, checks it against its
// kind's range and against the opcode bits it would overlap, and merges it
// in; the byte and word data directives use it too.
#include <bit>
#include <cstdint>
#include <cstring>

#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_UNKNOWN_FORM = "Unknown argument form '%s %s'";
constexpr const char *MSG_OUT_OF_RANGE = "Value %lXh exceeds range of argument";
constexpr const char *MSG_INVALID_VALUE = "Invalid value %lXh";
constexpr const char *MSG_BAD_KIND = "Internal error: bad argument type";

// Per operand kind: the bits taken from the value and the accepted range.
struct KindRule {
    uint32_t mask;
    int32_t min;
    int32_t max;
};
constexpr KindRule KIND_RULES[] = {
    {0, 0, 0},                // OPK_NONE: never a real field
    {0xFF, -128, 255},        // OPK_IMM8
    {0xFF, -128, 127},        // OPK_DISP8
    {0xFF, -128, 127},        // OPK_REL8
    {0xFFFF, -32768, 65535},  // OPK_IMM16
    {0x7, 0, 7},              // OPK_BIT
    {0x7, 0, 7},              // OPK_REG
    {0xFF, 0xDD, 0xFD},       // OPK_INDEX
};

// Which first characters of an operand text each form can possibly
// accept: the first pattern character decides. A form whose set does not
// hold the text's first non-blank character cannot match, so skipping it
// leaves the first matching form the same.
struct FirstCharSet {
    uint64_t bits[4];
    void add(unsigned char c) { bits[c >> 6] |= uint64_t{1} << (c & 63); }
    void add_letters(const char *letters)
    {
        for (; *letters; ++letters) {
            add(static_cast<unsigned char>(*letters));
            add(static_cast<unsigned char>(*letters - 'a' + 'A'));
        }
    }
    // Sets bit in table[c] for every character c of the set.
    void mark(uint64_t *table, uint64_t bit) const
    {
        for (int w = 0; w < 4; ++w)
            for (uint64_t rest = bits[w]; rest; rest &= rest - 1)
                table[w * 64 + std::countr_zero(rest)] |= bit;
    }
};

FirstCharSet first_chars(const char *pattern)
{
    FirstCharSet set{};
    char c = pattern[0];
    switch (c) {
    case '\0':
        set.add(0);  // only a text of blanks matches the empty pattern
        break;
    case '!':
        set.add_letters("abcdehl");
        set.add('(');
        break;
    case '?': set.add_letters("abcdehl"); break;
    case '#': set.add_letters("abcde"); break;
    case '$': set.add_letters("bdhs"); break;
    case '@': set.add_letters("bdha"); break;
    case '&': set.add_letters("i"); break;
    case '*':
        // Any character; a pattern that goes on needs some text, so not the end.
        for (uint64_t &word : set.bits)
            word = ~uint64_t{0};
        if (pattern[1])
            set.bits[0] &= ~uint64_t{1};
        break;
    default:
        set.add(static_cast<unsigned char>(c));
        if (c >= 'a' && c <= 'z')
            set.add(static_cast<unsigned char>(c - 'a' + 'A'));
        break;
    }
    return set;
}

// The first-character sets of every form of every mnemonic, in table order,
// and where each mnemonic's forms begin among them.
//
// Likewise after the comma: when everything before a pattern's first comma
// takes a fixed piece of text (registers, pairs, index registers, letters,
// parentheses: no expression), those pieces hold no comma, so the text's
// first comma must be the pattern's, and the first character after it must
// be one the rest of the pattern accepts. A form whose text cannot have
// that shape cannot match either.
struct FormFilter {
    FirstCharSet first;
    bool comma_fixed;          // the pattern has a comma with only fixed pieces before it
    FirstCharSet after_comma;  // when comma_fixed: what may follow the text's first comma
};

FormFilter form_filter(const char *pattern)
{
    FormFilter f{first_chars(pattern), false, {}};
    const char *comma = std::strchr(pattern, ',');
    if (comma && !std::memchr(pattern, '*', static_cast<size_t>(comma - pattern))) {
        f.comma_fixed = true;
        f.after_comma = first_chars(comma + 1);
    }
    return f;
}

// The same filters as sets of forms (bit i: the i-th form of the
// mnemonic), by the text's first character and by the character after its
// first comma, so that one AND gives the forms worth trying, in order.
constexpr int NO_TEXT = 256;   // by_first: the line has no operand field
constexpr int NO_COMMA = 256;  // by_after_comma: the text has no comma
static_assert(Z80_MAX_FORMS <= 64, "a set of forms is one 64-bit word");

struct MnemonicFilter {
    uint64_t by_first[257];
    uint64_t by_after_comma[257];
};

// Worked out for a mnemonic when it is first assembled: a small program
// uses few of them.
// The filters are kept for the rest of the program, in memory of the
// engine (taken for the assembly that first needs one).
const MnemonicFilter &mnemonic_filter(AsmContext *ctx, int m)
{
    static MnemonicFilter **filters = nullptr;
    if (!filters) {
        size_t size = static_cast<size_t>(MNEMONIC_COUNT) * sizeof(MnemonicFilter *);
        filters = static_cast<MnemonicFilter **>(asm_alloc(ctx, nullptr, size));
        std::memset(filters, 0, size);
    }
    MnemonicFilter *&slot = filters[m];
    if (slot)
        return *slot;
    slot = static_cast<MnemonicFilter *>(asm_alloc(ctx, nullptr, sizeof(MnemonicFilter)));
    std::memset(slot, 0, sizeof(MnemonicFilter));
    MnemonicFilter &mf = *slot;
    int count = 0;
    while (MNEMONICS[m].forms[count].pattern)
        ++count;
    uint64_t any_after_comma = 0;  // forms that the text after a comma does not narrow
    for (int i = 0; i < count; ++i) {
        const char *pattern = MNEMONICS[m].forms[i].pattern;
        FormFilter f = form_filter(pattern);
        uint64_t bit = uint64_t{1} << i;
        f.first.mark(mf.by_first, bit);
        if (f.comma_fixed)
            f.after_comma.mark(mf.by_after_comma, bit);
        else
            any_after_comma |= bit;
        if (pattern[0] == '\0')
            mf.by_first[NO_TEXT] |= bit;  // a line without operands matches only this
    }
    // They stand under every character and under NO_COMMA.
    for (uint64_t &forms : mf.by_after_comma)
        forms |= any_after_comma;
    return mf;
}

// The value of a capture whose text is a single decimal digit (register
// codes, and such operands) or an index prefix ("$DD", "$FD"): what the
// evaluator gives for it, in every mode, without a message. False for any
// other text, which goes to the evaluator.
bool plain_value(const PatternCapture &capture, int32_t *value)
{
    const char *t = capture.text;
    if (capture.length == 1 && t[0] >= '0' && t[0] <= '9') {
        *value = t[0] - '0';
        return true;
    }
    if (capture.length == 3 && t[0] == '$' && (t[1] == 'D' || t[1] == 'F') && t[2] == 'D') {
        *value = t[1] == 'D' ? 0xDD : 0xFD;
        return true;
    }
    return false;
}

// Merges an evaluated operand into the opcode word (final pass only): the
// relative-jump offset, the range and overlap checks of its kind.
uint32_t encode_value(AsmContext *ctx, uint32_t word, int32_t value, int kind, int shift)
{
    if (kind == OPK_REL8)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) -
                                     (static_cast<uint32_t>(ctx->pc) + 2u));
    KindRule rule = KIND_RULES[OPK_NONE];
    uint32_t field = 0;
    if (kind <= OPK_NONE || kind > OPK_INDEX) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_BAD_KIND);
    } else {
        rule = KIND_RULES[kind];
        if (shift >= 0 && shift < 32)
            field = (static_cast<uint32_t>(value) & rule.mask) << shift;
    }
    if (value > rule.max || value < rule.min)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_OUT_OF_RANGE, asm_hex_value(value));
    if (field & word)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INVALID_VALUE, asm_hex_value(value));
    return word | field;
}

// The mnemonic names packed into 32-bit keys (every name has at most four
// characters), sorted like the table: a lookup compares whole keys.
constexpr size_t KEY_LENGTH = 4;
static_assert(Z80_MAX_NAME_LENGTH <= KEY_LENGTH, "every name of the table packs into a key");

bool pack_name(const char *name, uint32_t *key)
{
    static_assert(KEY_LENGTH == 4);
    uint32_t k = 0;
    for (size_t i = 0; i < KEY_LENGTH; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == 0) {
            *key = k;
            return true;
        }
        k |= static_cast<uint32_t>(c) << (8 * (KEY_LENGTH - 1 - i));
    }
    if (name[KEY_LENGTH] != '\0')
        return false;
    *key = k;
    return true;
}

struct MnemonicKeys {
    uint32_t *keys;  // by mnemonic index; byte-wise order is key order (engine memory, kept)
    int first[257];              // the mnemonics beginning with c are first[c] to first[c + 1] - 1
};

const MnemonicKeys &mnemonic_keys()
{
    static const MnemonicKeys keys = [] {
        MnemonicKeys m;
        m.keys = static_cast<uint32_t *>(
            asm_alloc(nullptr, nullptr, static_cast<size_t>(MNEMONIC_COUNT) * sizeof(uint32_t)));
        for (int i = 0; i < MNEMONIC_COUNT; ++i) {
            m.keys[i] = 0;
            pack_name(MNEMONICS[i].name, &m.keys[i]);
        }
        int i = 0;
        for (int c = 0; c <= 256; ++c) {
            while (i < MNEMONIC_COUNT && static_cast<unsigned char>(MNEMONICS[i].name[0]) < c)
                ++i;
            m.first[c] = i;
        }
        return m;
    }();
    return keys;
}

// The captured texts of a form, each terminated, for the field encoder.
struct CaptureTexts {
    char local[256];
    char *heap = nullptr;
    char *text[3] = {nullptr, nullptr, nullptr};
    CaptureTexts(AsmContext *ctx, const PatternCapture *views, int count)
    {
        size_t need = 0;
        for (int i = 0; i < count; ++i)
            need += views[i].length + 1;
        char *room = local;
        if (need > sizeof local)
            room = heap = static_cast<char *>(asm_alloc(ctx, nullptr, need));
        for (int i = 0; i < count; ++i) {
            std::memcpy(room, views[i].text, views[i].length);
            room[views[i].length] = '\0';
            text[i] = room;
            room += views[i].length + 1;
        }
    }
    ~CaptureTexts() { asm_alloc(nullptr, heap, 0); }
    CaptureTexts(const CaptureTexts &) = delete;
    CaptureTexts &operator=(const CaptureTexts &) = delete;
};

}  // namespace

const MnemonicEntry *z80_find_mnemonic(const char *name)
{
    // The table is sorted, so the names that share the first character
    // stand together; among them a name is found by its packed key.
    const MnemonicKeys &table = mnemonic_keys();
    // Equal keys mean equal names: both have at most four characters.
    uint32_t key = 0;
    if (!pack_name(name, &key))
        return nullptr;
    unsigned char first = static_cast<unsigned char>(name[0]);
    for (int i = table.first[first]; i < table.first[first + 1]; ++i)
        if (table.keys[i] == key)
            return &MNEMONICS[i];
    return nullptr;
}

void z80_assemble_instruction(AsmContext *ctx, const MnemonicEntry *entry, const char *operands)
{
    // The forms worth trying: those the filters leave.
    const MnemonicFilter &filter = mnemonic_filter(ctx, static_cast<int>(entry - MNEMONICS));
    uint64_t candidates = filter.by_first[NO_TEXT];
    if (operands) {
        unsigned char first = static_cast<unsigned char>(*asm_skip_blanks(operands));
        int after = NO_COMMA;
        if (const char *comma = std::strchr(operands, ','))
            after = static_cast<unsigned char>(*asm_skip_blanks(comma + 1));
        candidates = filter.by_first[first] & filter.by_after_comma[after];
    }
    // Tries one form; true when it matched (and the line is done).
    auto try_form = [&](const InstructionForm *form) {
        PatternCapture views[3];
        int count = 0;
        if (!pattern_match_views(form->pattern, operands, views, &count))
            return false;
        if (ctx->final_pass) {
            CaptureTexts captures(ctx, views, count);
            uint32_t word = form->opcode;
            for (int k = 0; k < count; k++) {
                int kind = form->fields[k].kind;
                int shift = form->fields[k].shift;
                int32_t value = 0;
                if (plain_value(views[k], &value))
                    word = encode_value(ctx, word, value, kind, shift);
                else
                    word = z80_encode_field(ctx, word, captures.text[k], kind, shift);
            }
            for (int k = 0; k < form->length; k++)
                asm_emit_byte(ctx, static_cast<int>((word >> (8 * k)) & 0xFF));
        } else {
            asm_advance(ctx, form->length);
        }
        return true;
    };
    for (uint64_t c = candidates; c; c &= c - 1)
        if (try_form(&entry->forms[std::countr_zero(c)]))
            return;
    asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_UNKNOWN_FORM, entry->name, operands ? operands : "");
}

uint32_t z80_encode_field(AsmContext *ctx, uint32_t word, const char *text, int kind, int shift)
{
    if (!ctx->final_pass)
        return word;
    int32_t value = expr_evaluate(ctx, text, kind == OPK_DISP8 ? EXPR_OPTIONAL : EXPR_OPERAND);
    return encode_value(ctx, word, value, kind, shift);
}
