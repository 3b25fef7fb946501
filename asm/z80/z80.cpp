// The Z80 instruction encoder: finds a mnemonic in the instruction table,
// picks the first operand form whose pattern matches the operand text, and
// either emits the form's bytes with its operand fields filled in (final
// pass) or advances the location counters by the form's length (earlier
// passes). The field encoder evaluates one operand, checks it against its
// kind's range and against the opcode bits it would overlap, and merges it
// in; the byte and word data directives use it too.
//
// Two notes follow the messages of an operand: a relative jump out of reach
// gets the instruction to write instead, and a register name read as a
// label gets the operand shapes that the instruction's forms take there.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_UNKNOWN_FORM = "Unknown argument form '%s %s'";
constexpr const char *MSG_OUT_OF_RANGE = "Value %lXh exceeds range of argument";
constexpr const char *MSG_INVALID_VALUE = "Invalid value %lXh";
constexpr const char *MSG_BAD_KIND = "Internal error: bad argument type";
constexpr const char *NOTE_OUT_OF_REACH = "%s reaches -128 to +127 bytes from the next "
                                          "instruction; the target is %+ld bytes away: use %s";
constexpr const char *LABEL_AT_TARGET = "LABEL with LABEL at the target";
constexpr const char *NOTE_REGISTER = "'%s' is a register; %s has no form '%s %s' (%s)";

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

// Worked out for a mnemonic when it is first assembled (a small program
// uses few of them), and kept for the rest of the program in memory of the
// engine, taken for the assembly that first needs one.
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

// The offset of a relative jump at $ to the target: from the next
// instruction, two bytes on.
int32_t relative_offset(const AsmContext *ctx, int32_t target)
{
    return static_cast<int32_t>(static_cast<uint32_t>(target) -
                                (static_cast<uint32_t>(ctx->pc) + 2u));
}

// Merges an evaluated operand into the opcode word (final pass only): the
// relative-jump offset, the range and overlap checks of its kind. An
// operand whose evaluation had an error (an undefined label) has no value
// to check: only that error is reported, not a range error that would
// follow from the 0 read in its place.
uint32_t encode_value(AsmContext *ctx, uint32_t word, int32_t value, int kind, int shift,
                      bool evaluated = true)
{
    if (kind == OPK_REL8)
        value = relative_offset(ctx, value);
    KindRule rule = KIND_RULES[OPK_NONE];
    uint32_t field = 0;
    if (kind <= OPK_NONE || kind > OPK_INDEX) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_BAD_KIND);
    } else {
        rule = KIND_RULES[kind];
        if (shift >= 0 && shift < 32)
            field = (static_cast<uint32_t>(value) & rule.mask) << shift;
    }
    if (!evaluated)
        return word | field;
    if (value > rule.max || value < rule.min)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_OUT_OF_RANGE, asm_hex_value(value));
    if (field & word)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INVALID_VALUE, asm_hex_value(value));
    return word | field;
}

// The value of an operand's text for a field of this kind (an index
// displacement may be left out).
int32_t evaluate_field(AsmContext *ctx, const char *text, int kind)
{
    return expr_evaluate(ctx, text, kind == OPK_DISP8 ? EXPR_OPTIONAL : EXPR_OPERAND);
}

// A text without the blanks at its end.
std::string_view trimmed(const char *text, size_t length)
{
    while (length > 0 && asm_is_blank(static_cast<unsigned char>(text[length - 1])))
        --length;
    return {text, length};
}

// Whether a text counts from the location counter: a '$' that begins no
// hexadecimal constant ("$", "$$").
bool counts_from_here(const char *text)
{
    for (const char *p = std::strchr(text, '$'); p; p = std::strchr(p + 1, '$')) {
        char c = asm_lower(p[1]);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return true;
    }
    return false;
}

// The note after a relative jump whose target is out of its reach: how far
// the target is, and the absolute jump to write instead (`jp` with the same
// condition; for `djnz`, the `dec b` it does and a `jp nz`). A target that
// counts from `$` would miss once the longer code moves what follows, so
// there the note asks for a label.
[[gnu::cold]] void note_out_of_reach(AsmContext *ctx, const MnemonicEntry *entry,
                                     const InstructionForm *form, const char *target,
                                     int32_t offset)
{
    const KindRule &reach = KIND_RULES[OPK_REL8];
    if (offset >= reach.min && offset <= reach.max)
        return;
    std::string instead;
    if (std::strcmp(entry->name, "djnz") == 0) {
        instead = "dec b and jp nz,";
    } else {
        instead = "jp ";
        instead.append(form->pattern, std::strcspn(form->pattern, "*"));  // "nz," or nothing
    }
    if (counts_from_here(target))
        instead += LABEL_AT_TARGET;
    else
        instead += trimmed(target, std::strlen(target));
    asm_note(ctx, NOTE_OUT_OF_REACH, entry->name, static_cast<long>(offset), instead.c_str());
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
    int first[257];  // the mnemonics beginning with c are first[c] to first[c + 1] - 1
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
            ctx->operand_mnemonic = entry;
            ctx->operand_text = operands;
            for (int k = 0; k < count; k++) {
                int kind = form->fields[k].kind;
                int shift = form->fields[k].shift;
                int32_t errors = ctx->errors;
                int32_t value = 0;
                if (!plain_value(views[k], &value))
                    value = evaluate_field(ctx, captures.text[k], kind);
                bool evaluated = ctx->errors == errors;
                word = encode_value(ctx, word, value, kind, shift, evaluated);
                if (kind == OPK_REL8 && evaluated)
                    note_out_of_reach(ctx, entry, form, captures.text[k],
                                      relative_offset(ctx, value));
            }
            ctx->operand_mnemonic = nullptr;
            ctx->operand_text = nullptr;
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
    int32_t errors = ctx->errors;
    int32_t value = evaluate_field(ctx, text, kind);
    return encode_value(ctx, word, value, kind, shift, ctx->errors == errors);
}

namespace {

// The names that the forms' patterns read as registers, in lower case.
constexpr const char *REGISTER_NAMES[] = {
    "a",  "b",  "c",  "d",  "e",  "f",  "h",   "l",   "i",   "r",   "af",
    "bc", "de", "hl", "sp", "ix", "iy", "ixh", "ixl", "iyh", "iyl",
};

bool is_register_name(const char *name)
{
    for (const char *r : REGISTER_NAMES) {
        size_t i = 0;
        while (r[i] && asm_lower(name[i]) == r[i])
            ++i;
        if (!r[i] && !name[i])
            return true;
    }
    return false;
}

// The pattern characters that capture a piece of the operand text.
bool captures_piece(char c) { return c && std::strchr("!?#$@&*", c) != nullptr; }

// A form's operands: the pieces of its pattern between commas (a pattern
// has commas nowhere else) and the number of the first capture of each.
struct FormOperands {
    std::string_view piece[3];
    int first_capture[3];
    size_t count;
};

FormOperands form_operands(const InstructionForm &form)
{
    FormOperands f{};
    const char *p = form.pattern;
    int captures = 0;
    while (*p && f.count < 3) {
        size_t length = std::strcspn(p, ",");
        f.piece[f.count] = std::string_view(p, length);
        f.first_capture[f.count] = captures;
        f.count++;
        for (size_t i = 0; i < length; ++i)
            if (captures_piece(p[i]))
                ++captures;
        p += length;
        if (*p)
            ++p;
    }
    return f;
}

// An expression field as the instruction table writes it.
const char *value_shape(const OperandField &field)
{
    switch (field.kind) {
    case OPK_IMM8: return field.shift == 0 ? "<p>" : "<n>";  // in the opcode itself: rst
    case OPK_DISP8: return "+<d>";
    case OPK_REL8: return "<e>";
    case OPK_IMM16: return "<nn>";
    case OPK_BIT: return "<b>";
    default: return "<n>";
    }
}

// Operand j of a form in the notation of the instruction table.
[[gnu::cold]] std::string operand_shape(const InstructionForm &form, const FormOperands &f,
                                        size_t j)
{
    std::string out;
    int capture = f.first_capture[j];
    for (char c : f.piece[j]) {
        switch (c) {
        case '!': out += "<r>"; break;
        case '?': out += "<g>"; break;
        case '#': out += "<k>"; break;
        case '$': out += "<ss>"; break;
        case '@': out += "<qq>"; break;
        case '&': out += "<xy>"; break;
        case '*': out += capture < 3 ? value_shape(form.fields[capture]) : "<n>"; break;
        default: out += c; break;
        }
        if (captures_piece(c))
            ++capture;
    }
    return out;
}

// The operands of an operand text, split where the matcher splits them,
// without their blanks.
[[gnu::cold]] std::vector<std::string> text_operands(const char *text)
{
    std::vector<std::string> operands;
    PatternCapture item;
    const char *rest = nullptr;
    while (pattern_split_list(text, &item, &rest)) {
        operands.emplace_back(trimmed(item.text, item.length));
        text = rest;
    }
    const char *last = asm_skip_blanks(text);
    operands.emplace_back(trimmed(last, std::strlen(last)));
    return operands;
}

// Whether a text holds the name as a word of its own (in any case).
bool holds_name(std::string_view text, const char *name)
{
    size_t length = std::strlen(name);
    for (size_t i = 0; i < text.size();) {
        if (!asm_is_ident_start(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && asm_is_ident_char(static_cast<unsigned char>(text[end])))
            ++end;
        if (end - i == length) {
            size_t j = 0;
            while (j < length && asm_lower(text[i + j]) == asm_lower(name[j]))
                ++j;
            if (j == length)
                return true;
        }
        i = end;
    }
    return false;
}

// "one operand", "two operands", "one or two operands" ... for a set of
// operand counts (bit c: some form takes c operands; c from 1 to 3).
[[gnu::cold]] std::string count_words(unsigned counts)
{
    constexpr const char *WORDS[] = {"", "one", "two", "three"};
    std::string out;
    int said = 0;
    for (unsigned c = 1; c <= 3; ++c) {
        if (!(counts & (1u << c)))
            continue;
        unsigned later = counts >> (c + 1);
        if (said)
            out += later ? ", " : " or ";
        out += WORDS[c];
        ++said;
    }
    out += said == 1 && counts == (1u << 1) ? " operand" : " operands";
    return out;
}

}  // namespace

[[gnu::cold]] bool z80_note_register_operand(AsmContext *ctx, const char *name)
{
    const MnemonicEntry *entry = ctx->operand_mnemonic;
    if (!entry || !ctx->operand_text || !is_register_name(name))
        return false;
    std::vector<std::string> text = text_operands(ctx->operand_text);
    size_t n = text.size();
    std::vector<FormOperands> forms;
    for (const InstructionForm *form = entry->forms; form->pattern; ++form)
        forms.push_back(form_operands(*form));

    // Whether a form has more than k operands and its first k pieces take
    // the text's first k: an expression piece only where the operand does
    // not hold the register (which it would read as a label).
    auto leads = [&](const FormOperands &f, size_t k) {
        if (f.count <= k)
            return false;
        for (size_t i = 0; i < k; ++i) {
            std::string piece(f.piece[i]);
            PatternCapture views[3];
            int captured = 0;
            if ((piece.find('*') != std::string::npos && holds_name(text[i], name)) ||
                !pattern_match_views(piece.c_str(), text[i].c_str(), views, &captured))
                return false;
        }
        return true;
    };
    auto some_form_leads = [&](size_t k) {
        for (const FormOperands &f : forms)
            if (leads(f, k))
                return true;
        return false;
    };
    // The operand the forms part at: after the longest run of operands that
    // some form takes as written.
    size_t k = 0;
    while (k + 1 < n && some_form_leads(k + 1))
        ++k;

    unsigned counts = 0;
    bool count_fits = false;  // some form takes as many operands as the text has
    bool exact = false;       // and one of them goes on from the first k
    for (const FormOperands &f : forms) {
        counts |= f.count ? 1u << f.count : 0u;
        count_fits = count_fits || f.count == n;
        exact = exact || (f.count == n && leads(f, k));
    }
    std::vector<std::string> shapes;
    bool single = true;  // every form listed takes one operand
    for (size_t i = 0; i < forms.size(); ++i) {
        if (!leads(forms[i], k) || (exact && forms[i].count != n))
            continue;
        single = single && forms[i].count == 1;
        std::string shape = operand_shape(entry->forms[i], forms[i], k);
        if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end())
            shapes.push_back(shape);
    }

    std::string takes;
    if (!count_fits)
        (takes = entry->name) += " takes " + count_words(counts);
    if (k == 0 && single) {
        if (count_fits)
            takes.append(entry->name).append(" takes: ");
        else
            takes += ": ";
    } else {
        if (!count_fits)
            takes += "; ";
        takes += entry->name;
        for (size_t i = 0; i < k; ++i)
            takes += (i ? "," : " ") + text[i];
        takes += k == 0 ? " takes as its first operand: " : " takes: ";
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        takes += (i ? ", " : "") + shapes[i];
    asm_note(ctx, NOTE_REGISTER, name, entry->name, entry->name, ctx->operand_text, takes.c_str());
    return true;
}
