// Directives: the assembler's own statements (data, space and origin, the
// character map, binary inclusion, messages, listing control, symbols,
// conditional assembly, source inclusion and macros). The dispatcher finds a
// directive here by binary search over a constant table sorted by name, checks
// the label and operand rules of its flag word, and calls its handler with the
// label text and the operand text (either may be null).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "asm/engine/internal.h"
#include "asm/z80/z80.h"

namespace {

constexpr const char *MSG_INVALID_ARGUMENT = "Invalid argument";
constexpr const char *MSG_NOT_ENOUGH = "Not enough arguments";
constexpr const char *MSG_INVALID_CHAR_CONSTANT = "Invalid character constant";
constexpr const char *MSG_ELSE_WITHOUT_IF = "ELSE without preceding IF";
constexpr const char *MSG_ENDIF_WITHOUT_IF = "ENDIF without preceding IF";
constexpr const char *MSG_ELSEIF_WITHOUT_IF = "ELSEIF without preceding IF";
constexpr const char *MSG_ENDM_WITHOUT_MACRO = "ENDM without preceding MACRO";
constexpr const char *MSG_ENDR_WITHOUT_REPT = "ENDR without preceding REPT";
constexpr const char *MSG_INVALID_REPEAT_COUNT = "Invalid repeat count %ld";
constexpr const char *MSG_ASSERTION_FAILED = "Assertion failed";
constexpr const char *MSG_ASSERTION_FAILED_TEXT = "Assertion failed: %s";
constexpr const char *MSG_INVALID_ALIGNMENT = "Invalid alignment %ld";
constexpr const char *MSG_INCLUDE_TOO_DEEP = "Include nesting too deep (more than %d files)";
constexpr const char *MSG_TOO_MANY_INCLUDES = "Maximum number of includes per pass exceeded (%d)";
constexpr const char *MSG_INVALID_FILL_COUNT = "Invalid fill count %ld";
constexpr const char *MSG_INCBIN_OFFSET = "Offset %ld is outside file '%s' (size %ld)";
constexpr const char *MSG_INCBIN_LENGTH =
    "Length %ld at offset %ld is outside file '%s' (size %ld)";
// How `print` writes a value: in hexadecimal as messages do, or in decimal
// inside dec(...).
constexpr const char *PRINT_HEX = "%lXh";
constexpr const char *PRINT_DECIMAL = "%ld";
constexpr const char PRINT_DECIMAL_NAME[] = "dec";

void error(AsmContext *ctx, const char *text)
{
    asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", text);
}

// Calls handle(item) for each item of a comma list, split as with "*,*";
// each item but the last is copied, terminated, into a buffer reused for
// the whole list.
template <typename Handle>
void for_each_item(AsmContext *ctx, const char *list, Handle handle)
{
    char local[256];
    char *buffer = local;
    size_t size = sizeof local;
    PatternCapture item;
    const char *p = list;
    const char *rest = nullptr;
    while (pattern_split_list(p, &item, &rest)) {
        if (item.length + 1 > size) {
            if (buffer != local)
                asm_alloc(ctx, buffer, 0);
            size = item.length + 1;
            buffer = static_cast<char *>(asm_alloc(ctx, nullptr, size));
        }
        std::memcpy(buffer, item.text, item.length);
        buffer[item.length] = '\0';
        handle(static_cast<const char *>(buffer));
        p = rest;
    }
    if (buffer != local)
        asm_alloc(ctx, buffer, 0);
    handle(p);
}

// The bytes of a double-quoted string, each character read with its escape
// sequences and translated through the character map. With high_bit_last,
// every byte but the last has bit 7 cleared and the last has it set.
void emit_string(AsmContext *ctx, const char *text, bool high_bit_last)
{
    if (text[0] != '"') {
        error(ctx, MSG_INVALID_ARGUMENT);
        return;
    }
    const char *p = text + 1;
    int held = -1;
    while (*p != '"') {
        if (*p == '\0') {
            error(ctx, MSG_INVALID_ARGUMENT);
            asm_note_unclosed_quote(ctx, text, "string");
            return;
        }
        int mapped = 0;
        if (expr_read_char(ctx, &p, &mapped, nullptr) != 0 || mapped == 0)
            continue;
        if (!high_bit_last) {
            asm_emit_byte(ctx, mapped);
        } else {
            if (held >= 0)
                asm_emit_byte(ctx, held & 0x7F);
            held = mapped;
        }
    }
    if (held >= 0)
        asm_emit_byte(ctx, held | 0x80);
    ++p;
    p = asm_skip_blanks(p);
    if (*p != '\0')
        error(ctx, MSG_INVALID_ARGUMENT);
}

// A file name written as "name" (quoted) or <name> (bracketed), alone or
// followed by a comma and more (`incbin`'s offset and length: *rest is set
// to the text after the comma when `rest` is given). The name runs to the
// last character when that closes it, else to the first closing character
// that a comma follows. Returns a new text, or null after "Invalid
// argument" (with a note when the name is not closed at all).
char *file_name(AsmContext *ctx, const char *operand, int *quoted, const char **rest = nullptr)
{
    size_t n = std::strlen(operand);
    char close = operand[0] == '"' ? '"' : operand[0] == '<' ? '>' : '\0';
    size_t end = n - 1;  // where the closing character stands
    if (close != '\0' && n >= 2 && operand[n - 1] != close && rest) {
        const char *p = operand + 1;
        while ((p = std::strchr(p, close)) != nullptr && *asm_skip_blanks(p + 1) != ',')
            ++p;
        if (p) {
            end = static_cast<size_t>(p - operand);
            *rest = asm_skip_blanks(asm_skip_blanks(p + 1) + 1);
        }
    }
    if (close == '\0' || n < 2 || operand[end] != close) {
        error(ctx, MSG_INVALID_ARGUMENT);
        bool open = close == '"' ? asm_unclosed_quote(ctx, '"') == 0
                                 : close == '>' && !std::strchr(operand, '>');
        if (open)
            asm_note_not_closed(ctx, "file name", 0);
        return nullptr;
    }
    *quoted = close == '"';
    return asm_strndup(ctx, operand + 1, end - 1);
}

// The text of `error` and `warning`: one double quote removed at each end.
char *message_text(AsmContext *ctx, const char *operand)
{
    size_t n = std::strlen(operand);
    if (n > 0 && operand[0] == '"') {
        ++operand;
        --n;
    }
    if (n > 0 && operand[n - 1] == '"')
        --n;
    return asm_strndup(ctx, operand, n);
}

int32_t evaluate(AsmContext *ctx, const char *text) { return expr_evaluate(ctx, text, EXPR_PLAIN); }

// ---- data ----------------------------------------------------------------

void dir_db(AsmContext *ctx, const char *, const char *operand)
{
    for_each_item(ctx, operand, [ctx](const char *item) {
        if (item[0] == '"') {
            emit_string(ctx, item, false);
        } else {
            uint32_t word = z80_encode_field(ctx, 0, item, OPK_IMM8, 0);
            asm_emit_byte(ctx, static_cast<int>(word & 0xFF));
        }
    });
}

void dir_dw(AsmContext *ctx, const char *, const char *operand)
{
    for_each_item(ctx, operand, [ctx](const char *item) {
        uint32_t word = z80_encode_field(ctx, 0, item, OPK_IMM16, 0);
        asm_emit_byte(ctx, static_cast<int>(word & 0xFF));
        asm_emit_byte(ctx, static_cast<int>((word >> 8) & 0xFF));
    });
}

void dir_dl(AsmContext *ctx, const char *, const char *operand)
{
    for_each_item(ctx, operand, [ctx](const char *item) {
        uint32_t value = ctx->final_pass ? static_cast<uint32_t>(evaluate(ctx, item)) : 0;
        for (int i = 0; i < 4; ++i)
            asm_emit_byte(ctx, static_cast<int>((value >> (8 * i)) & 0xFF));
    });
}

void dir_ascii(AsmContext *ctx, const char *, const char *operand)
{
    emit_string(ctx, operand, false);
}
void dir_ascis(AsmContext *ctx, const char *, const char *operand)
{
    emit_string(ctx, operand, true);
}

// ---- space and origin ------------------------------------------------------

// `ds n` reserves n items of `size` bytes (1 or 2): both counters move on
// and nothing is placed. `ds n, v` places n items of the value v instead,
// range-checked as a `db` or `dw` item. A count below 0, or of more bytes
// than an image holds, places nothing (an error in the final pass: before
// it the count may come from a symbol not yet defined).
void reserve_or_fill(AsmContext *ctx, const char *operand, int size)
{
    char *captures[3];
    if (!pattern_match(ctx, "*,*", operand, captures)) {
        pattern_free_captures(ctx, captures);
        asm_reserve(ctx, size * static_cast<int64_t>(evaluate(ctx, operand)));
        return;
    }
    int32_t count = evaluate(ctx, captures[0]);
    if (count < 0 || count > ASM_MAX_IMAGE_SPAN / size) {
        if (ctx->final_pass)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INVALID_FILL_COUNT,
                       static_cast<long>(count));
        count = 0;
    }
    uint32_t word = z80_encode_field(ctx, 0, captures[1], size == 1 ? OPK_IMM8 : OPK_IMM16, 0);
    // The bytes count as a line of as much text, so that a source of many
    // large fills meets the limit of a pass as a source of many lines does.
    if (count > 0 &&
        !asm_pass_takes_line(ctx, static_cast<size_t>(count) * static_cast<size_t>(size))) {
        pattern_free_captures(ctx, captures);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        for (int b = 0; b < size; ++b)
            asm_emit_byte(ctx, static_cast<int>((word >> (8 * b)) & 0xFF));
    pattern_free_captures(ctx, captures);
}

void dir_ds(AsmContext *ctx, const char *, const char *operand)
{
    reserve_or_fill(ctx, operand, 1);
}

void dir_ds_w(AsmContext *ctx, const char *, const char *operand)
{
    reserve_or_fill(ctx, operand, 2);
}

// An alignment of 0 or less has no meaning. Before the final pass it may come
// from a symbol not yet defined, so it is passed over silently there.
void dir_align(AsmContext *ctx, const char *, const char *operand)
{
    int32_t n = evaluate(ctx, operand);
    if (n <= 0) {
        if (ctx->final_pass)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INVALID_ALIGNMENT, static_cast<long>(n));
        return;
    }
    int32_t r = ctx->pc % n;
    if (r != 0)
        asm_reserve(ctx, static_cast<int64_t>(n) - r);
}

void dir_org(AsmContext *ctx, const char *, const char *operand)
{
    asm_set_origin(ctx, evaluate(ctx, operand));
}

void dir_rorg(AsmContext *ctx, const char *, const char *operand)
{
    ctx->pc = evaluate(ctx, operand);
}

// ---- character map -------------------------------------------------------

void dir_defchar(AsmContext *ctx, const char *, const char *operand)
{
    char *captures[3];
    if (!pattern_match(ctx, "*,*", operand, captures)) {
        pattern_free_captures(ctx, captures);
        error(ctx, MSG_NOT_ENOUGH);
        // A quote not closed takes the comma into its constant.
        if (operand[0] == '\'' || operand[0] == '"')
            asm_note_unclosed_quote(ctx, operand, "character constant");
        return;
    }
    const char *p = captures[0];
    char quote = p[0];
    int32_t code = 0;
    if (quote != '\'' && quote != '"') {
        error(ctx, MSG_INVALID_CHAR_CONSTANT);
    } else {
        ++p;
        if (*p == '\0' || expr_read_char(ctx, &p, nullptr, &code) != 0 || *p != quote) {
            error(ctx, MSG_INVALID_CHAR_CONSTANT);
        } else {
            int32_t value = evaluate(ctx, captures[1]);
            ctx->charmap[code & 0xFF] = static_cast<unsigned char>(value & 0xFF);
        }
    }
    pattern_free_captures(ctx, captures);
}

void dir_clearchars(AsmContext *ctx, const char *, const char *)
{
    std::memset(ctx->charmap, 0, sizeof ctx->charmap);
}

// ---- binary inclusion ----------------------------------------------------

// The part of a file that `incbin` takes, from the text after its name:
// "offset" (to the end of the file) or "offset, length". Evaluated in every
// pass, as it moves the counters; a part outside the file takes no bytes,
// and is an error in the final pass (before it a symbol not yet defined
// reads 0).
struct FilePart {
    long first;
    long count;
};

FilePart file_part(AsmContext *ctx, const char *range, const char *name, long size)
{
    char *captures[3];
    bool has_length = pattern_match(ctx, "*,*", range, captures);
    int32_t offset = evaluate(ctx, has_length ? captures[0] : range);
    int32_t length = has_length ? evaluate(ctx, captures[1]) : 0;
    pattern_free_captures(ctx, captures);
    if (offset < 0 || offset > size) {
        if (ctx->final_pass)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INCBIN_OFFSET, static_cast<long>(offset),
                       name, size);
        return {0, 0};
    }
    if (!has_length)
        return {offset, size - offset};
    if (length < 0 || length > size - offset) {
        if (ctx->final_pass)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INCBIN_LENGTH, static_cast<long>(length),
                       static_cast<long>(offset), name, size);
        return {0, 0};
    }
    return {offset, length};
}

// Reads the part of a file into `to`; false when it cannot be read. A part
// that does not start at the file's first byte is read with the bytes
// before it, which are then dropped.
bool read_file_part(AsmContext *ctx, const char *name, const SourceHandle *parent, int quoted,
                    FilePart part, unsigned char *to)
{
    if (part.first == 0)
        return src_read_binary(ctx->run, name, parent, quoted, to, part.count) == 0;
    long through = part.first + part.count;
    auto *bytes =
        static_cast<unsigned char *>(asm_alloc(ctx, nullptr, static_cast<size_t>(through)));
    bool read = src_read_binary(ctx->run, name, parent, quoted, bytes, through) == 0;
    if (read)
        std::memcpy(to, bytes + part.first, static_cast<size_t>(part.count));
    asm_alloc(ctx, bytes, 0);
    return read;
}

void dir_incbin(AsmContext *ctx, const char *, const char *operand)
{
    int quoted = 0;
    const char *range = nullptr;
    char *name = file_name(ctx, operand, &quoted, &range);
    if (!name)
        return;
    const SourceHandle *parent = asm_source_file(ctx) ? asm_source_file(ctx)->file : nullptr;
    long file_size = 0;
    // A size that no 32-bit address range can hold (a directory may report
    // one) is as unreadable as a missing file.
    if (src_file_size(ctx->run, name, parent, quoted, &file_size) != 0 || file_size < 0 ||
        file_size > INT32_MAX) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, ASM_MSG_CANNOT_READ, name);
        asm_alloc(nullptr, name, 0);
        return;
    }
    FilePart part = range ? file_part(ctx, range, name, file_size) : FilePart{0, file_size};
    long size = part.count;
    asm_reserve(ctx, size);
    if (ctx->final_pass && size > 0) {
        int32_t first = asm_counter_add(ctx->load_pc, -static_cast<int64_t>(size));
        int32_t last = asm_counter_add(ctx->load_pc, -1);
        asm_place_byte(ctx, first, 0xFF);
        asm_place_byte(ctx, last, 0xFF);
        // The range must lie in the image as one piece (a banked image may
        // scatter it); only then are the bytes read over it.
        int64_t offset = static_cast<int64_t>(asm_image_address(ctx, first)) - ctx->image_start;
        int64_t span =
            static_cast<int64_t>(asm_image_address(ctx, last)) - asm_image_address(ctx, first) + 1;
        int64_t held = static_cast<int64_t>(ctx->image_end) - ctx->image_start;
        // A range the image refused to hold has been reported already.
        if (!ctx->image || span != size || offset < 0 || offset + size > held) {
            if (!ctx->image_refused)
                asm_report(ctx, ASM_REPORT_LINE_ERROR, ASM_MSG_CANNOT_READ, name);
        } else if (!read_file_part(ctx, name, parent, quoted, part, ctx->image + offset)) {
            asm_report(ctx, ASM_REPORT_LINE_ERROR, ASM_MSG_CANNOT_READ, name);
        }
    }
    asm_alloc(nullptr, name, 0);
}

// ---- messages and listing ------------------------------------------------

void dir_error(AsmContext *ctx, const char *, const char *operand)
{
    char *text = message_text(ctx, operand);
    asm_report(ctx, ASM_REPORT_LINE_ERROR, "%s", text);
    asm_alloc(nullptr, text, 0);
}

void dir_warning(AsmContext *ctx, const char *, const char *operand)
{
    if (!ctx->final_pass)
        return;
    char *text = message_text(ctx, operand);
    asm_report(ctx, ASM_REPORT_LINE_WARNING, "%s", text);
    asm_alloc(nullptr, text, 0);
}

// One item of `print`, added to the text: a double-quoted string as
// written between its quotes, dec(expression) the value in decimal, any
// other item an expression's value in hexadecimal.
void add_print_item(AsmContext *ctx, const char *item, std::string *text)
{
    size_t n = std::strlen(item);
    while (n > 0 && asm_is_blank(static_cast<unsigned char>(item[n - 1])))
        --n;
    if (item[0] == '"') {
        if (n >= 2 && item[n - 1] == '"') {
            text->append(item + 1, n - 2);
        } else {
            error(ctx, MSG_INVALID_ARGUMENT);
            asm_note_unclosed_quote(ctx, item, "string");
        }
        return;
    }
    constexpr size_t name_length = sizeof PRINT_DECIMAL_NAME - 1;
    bool decimal = n > name_length;
    for (size_t i = 0; decimal && i < name_length; ++i)
        decimal = asm_lower(item[i]) == PRINT_DECIMAL_NAME[i];
    char digits[32];
    if (decimal && *asm_skip_blanks(item + name_length) == '(') {
        char *captures[3];
        decimal = pattern_match(ctx, "(*)", item + name_length, captures);
        if (decimal)
            std::snprintf(digits, sizeof digits, PRINT_DECIMAL,
                          static_cast<long>(evaluate(ctx, captures[0])));
        pattern_free_captures(ctx, captures);
    } else {
        decimal = false;
    }
    if (!decimal)
        std::snprintf(digits, sizeof digits, PRINT_HEX, asm_hex_value(evaluate(ctx, item)));
    text->append(digits);
}

// `print` (also `display` and `echo`): its items joined into one text,
// shown in the final pass as a note at the line. Every version that
// assembles the line shows it, and not when an item had an error.
void dir_print(AsmContext *ctx, const char *, const char *operand)
{
    if (!ctx->final_pass)
        return;
    std::string text;
    int32_t errors = ctx->errors;
    for_each_item(ctx, operand,
                  [ctx, &text](const char *item) { add_print_item(ctx, item, &text); });
    if (ctx->errors == errors)
        asm_print(ctx, "%s", text.c_str());
}

// Whether an `assert` text is a double-quoted string: a quote first and
// last, and something between (quotes inside stay part of the text). A
// quote that nothing closes gets the note on where it opens.
bool is_assert_text(AsmContext *ctx, const char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && asm_is_blank(static_cast<unsigned char>(text[n - 1])))
        --n;
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"')
        return true;
    error(ctx, MSG_INVALID_ARGUMENT);
    if (text[0] == '"')
        asm_note_unclosed_quote(ctx, text, "string");
    return false;
}

// `assert expression` or `assert expression, "text"`: checked in the final
// pass only, when every label has its address, so that a condition may look
// at labels further down.
void dir_assert(AsmContext *ctx, const char *, const char *operand)
{
    if (!ctx->final_pass)
        return;
    char *captures[3];
    bool has_text = pattern_match(ctx, "*,*", operand, captures);
    const char *text = has_text ? asm_skip_blanks(captures[1]) : nullptr;
    if (!text || is_assert_text(ctx, text)) {
        int32_t errors = ctx->errors;
        int32_t value = evaluate(ctx, has_text ? captures[0] : operand);
        if (ctx->errors == errors && value == 0) {
            if (text) {
                char *message = message_text(ctx, text);
                asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_ASSERTION_FAILED_TEXT, message);
                asm_alloc(nullptr, message, 0);
            } else {
                error(ctx, MSG_ASSERTION_FAILED);
            }
        }
    }
    if (has_text)
        pattern_free_captures(ctx, captures);
}

void dir_list(AsmContext *ctx, const char *, const char *) { ctx->listing_on = 1; }
void dir_nolist(AsmContext *ctx, const char *, const char *) { ctx->listing_on = 0; }

// ---- symbols -------------------------------------------------------------

void dir_equ(AsmContext *ctx, const char *label, const char *operand)
{
    int32_t value = evaluate(ctx, operand);
    asm_define_name(ctx, label, value, false);
}

void dir_set(AsmContext *ctx, const char *label, const char *operand)
{
    int32_t value = evaluate(ctx, operand);
    asm_symbol_set(ctx, asm_symbol_get(ctx, label), value);
}

void dir_unset(AsmContext *ctx, const char *label, const char *)
{
    asm_symbol_unset(ctx, asm_symbol_get(ctx, label));
}

void dir_export(AsmContext *ctx, const char *, const char *operand)
{
    for_each_item(ctx, operand, [ctx](const char *item) {
        char *name = strip_identifier(asm_strndup(ctx, item, std::strlen(item)));
        if (name[0] != '\0')
            asm_symbol_export(ctx, name);
        asm_alloc(nullptr, name, 0);
    });
}

// ---- conditionals --------------------------------------------------------

// `directive` names the conditional in the notes on a file that ends
// inside it.
void open_conditional(AsmContext *ctx, bool active, const char *directive)
{
    SourceFrame *frame = asm_source_file(ctx);
    if (active)
        ++frame->if_depth;
    else
        ++frame->skip_depth;
    asm_open_conditional(ctx, frame, directive);
}

void dir_if(AsmContext *ctx, const char *, const char *operand)
{
    open_conditional(ctx, asm_condition_holds(ctx, operand), "if");
}

bool symbol_readable(AsmContext *ctx, const char *operand)
{
    char *name = strip_identifier(asm_strndup(ctx, operand, std::strlen(operand)));
    bool readable = asm_symbol_readable(ctx, asm_symbol_resolve(ctx, name, std::strlen(name)));
    asm_alloc(nullptr, name, 0);
    return readable;
}

void dir_ifdef(AsmContext *ctx, const char *, const char *operand)
{
    open_conditional(ctx, symbol_readable(ctx, operand), "ifdef");
}

void dir_ifndef(AsmContext *ctx, const char *, const char *operand)
{
    open_conditional(ctx, !symbol_readable(ctx, operand), "ifndef");
}

void dir_else(AsmContext *ctx, const char *, const char *)
{
    SourceFrame *frame = asm_source_file(ctx);
    if (frame->if_depth == 0) {
        error(ctx, MSG_ELSE_WITHOUT_IF);
        return;
    }
    --frame->if_depth;
    ++frame->skip_depth;
}

// Reached only when the branch before it was assembled: the rest of the
// chain is skipped, whatever its conditions.
void dir_elseif(AsmContext *ctx, const char *, const char *)
{
    SourceFrame *frame = asm_source_file(ctx);
    if (frame->if_depth == 0) {
        error(ctx, MSG_ELSEIF_WITHOUT_IF);
        return;
    }
    --frame->if_depth;
    ++frame->skip_depth;
    frame->chain_done = 1;
}

void dir_endif(AsmContext *ctx, const char *, const char *)
{
    SourceFrame *frame = asm_source_file(ctx);
    if (frame->if_depth == 0) {
        error(ctx, MSG_ENDIF_WITHOUT_IF);
        return;
    }
    --frame->if_depth;
    asm_close_conditional(frame);
}

// ---- inclusion and macros ------------------------------------------------

void dir_include(AsmContext *ctx, const char *, const char *operand)
{
    int quoted = 0;
    char *name = file_name(ctx, operand, &quoted);
    if (!name)
        return;
    // A file that includes itself, directly or through others, ends here.
    if (ctx->file_depth >= ASM_MAX_INCLUDE_DEPTH) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INCLUDE_TOO_DEEP, ASM_MAX_INCLUDE_DEPTH);
        asm_alloc(nullptr, name, 0);
        return;
    }
    // Reported once; the pass ends with its error count anyway.
    if (ctx->pass_includes >= ASM_MAX_PASS_INCLUDES) {
        if (ctx->pass_includes++ == ASM_MAX_PASS_INCLUDES)
            asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TOO_MANY_INCLUDES, ASM_MAX_PASS_INCLUDES);
        asm_alloc(nullptr, name, 0);
        return;
    }
    ++ctx->pass_includes;
    if (asm_push_source(ctx, name, quoted) != 0)
        asm_report(ctx, ASM_REPORT_LINE_ERROR, ASM_MSG_CANNOT_READ, name);
    asm_alloc(nullptr, name, 0);
}

void dir_macro(AsmContext *ctx, const char *label, const char *operand)
{
    asm_macro_define(ctx, label, operand);
}

void dir_endm(AsmContext *ctx, const char *, const char *) { error(ctx, MSG_ENDM_WITHOUT_MACRO); }

// `rept count` or `rept count, name`. The count must be known in this very
// pass (a forward reference is an error even before the final pass), so
// that every pass repeats the same lines. After an error the body is still
// recorded up to its `endr`, and assembled no time.
void dir_rept(AsmContext *ctx, const char *, const char *operand)
{
    char *captures[3];
    bool named = pattern_match(ctx, "*,*", operand, captures);
    const char *count_text = named ? captures[0] : operand;
    int32_t saved = ctx->allow_undefined;
    ctx->allow_undefined = 0;
    int32_t errors = ctx->errors;
    int32_t turns = evaluate(ctx, count_text);
    ctx->allow_undefined = saved;
    if (ctx->errors != errors) {
        turns = 0;
    } else if (turns < 0) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_INVALID_REPEAT_COUNT, static_cast<long>(turns));
        turns = 0;
    }
    char *counter = nullptr;
    if (named) {
        counter = strip_identifier(captures[1]);
        if (!asm_is_ident_start(static_cast<unsigned char>(counter[0]))) {
            error(ctx, MSG_INVALID_ARGUMENT);
            counter = nullptr;
            turns = 0;
        }
    }
    asm_repeat_begin(ctx, turns, counter);
    if (named)
        pattern_free_captures(ctx, captures);
}

void dir_endr(AsmContext *ctx, const char *, const char *) { error(ctx, MSG_ENDR_WITHOUT_REPT); }

// Sorted by name (byte-wise) for binary search.
constexpr DirectiveEntry DIRECTIVES[] = {
    {"align", DIR_NEEDS_ARG, dir_align, DIR_BLOCK_NONE},
    {"ascii", DIR_NEEDS_ARG, dir_ascii, DIR_BLOCK_NONE},
    {"ascis", DIR_NEEDS_ARG, dir_ascis, DIR_BLOCK_NONE},
    {"assert", DIR_NEEDS_ARG, dir_assert, DIR_BLOCK_NONE},
    {"block", DIR_NEEDS_ARG, dir_ds, DIR_BLOCK_NONE},
    {"byte", DIR_NEEDS_ARG, dir_db, DIR_BLOCK_NONE},
    {"clearchars", 0, dir_clearchars, DIR_BLOCK_NONE},
    {"db", DIR_NEEDS_ARG, dir_db, DIR_BLOCK_NONE},
    {"dc.b", DIR_NEEDS_ARG, dir_db, DIR_BLOCK_NONE},
    {"dc.w", DIR_NEEDS_ARG, dir_dw, DIR_BLOCK_NONE},
    {"defb", DIR_NEEDS_ARG, dir_db, DIR_BLOCK_NONE},
    {"defchar", DIR_NEEDS_ARG, dir_defchar, DIR_BLOCK_NONE},
    {"defm", DIR_NEEDS_ARG, dir_db, DIR_BLOCK_NONE},
    {"defs", DIR_NEEDS_ARG, dir_ds, DIR_BLOCK_NONE},
    {"defw", DIR_NEEDS_ARG, dir_dw, DIR_BLOCK_NONE},
    {"display", DIR_NEEDS_ARG, dir_print, DIR_BLOCK_NONE},
    {"dl", DIR_NEEDS_ARG, dir_dl, DIR_BLOCK_NONE},
    {"ds", DIR_NEEDS_ARG, dir_ds, DIR_BLOCK_NONE},
    {"ds.b", DIR_NEEDS_ARG, dir_ds, DIR_BLOCK_NONE},
    {"ds.w", DIR_NEEDS_ARG, dir_ds_w, DIR_BLOCK_NONE},
    {"dw", DIR_NEEDS_ARG, dir_dw, DIR_BLOCK_NONE},
    {"echo", DIR_NEEDS_ARG, dir_print, DIR_BLOCK_NONE},
    {"elif", DIR_NEEDS_ARG, dir_elseif, DIR_BLOCK_ELSEIF},
    {"else", 0, dir_else, DIR_BLOCK_ELSE},
    {"elseif", DIR_NEEDS_ARG, dir_elseif, DIR_BLOCK_ELSEIF},
    {"endif", 0, dir_endif, DIR_BLOCK_ENDIF},
    {"endm", 0, dir_endm, DIR_BLOCK_MACRO_END},
    {"endr", 0, dir_endr, DIR_BLOCK_REPEAT_END},
    {"equ", DIR_NEEDS_LABEL | DIR_NEEDS_ARG, dir_equ, DIR_BLOCK_NONE},
    {"error", DIR_NEEDS_ARG, dir_error, DIR_BLOCK_NONE},
    {"export", DIR_NEEDS_ARG, dir_export, DIR_BLOCK_NONE},
    {"if", DIR_NEEDS_ARG, dir_if, DIR_BLOCK_IF},
    {"ifdef", DIR_NEEDS_ARG, dir_ifdef, DIR_BLOCK_IF},
    {"ifndef", DIR_NEEDS_ARG, dir_ifndef, DIR_BLOCK_IF},
    {"incbin", DIR_NEEDS_ARG, dir_incbin, DIR_BLOCK_NONE},
    {"include", DIR_NEEDS_ARG, dir_include, DIR_BLOCK_NONE},
    {"list", 0, dir_list, DIR_BLOCK_NONE},
    {"macro", DIR_NEEDS_LABEL | DIR_OPTIONAL_ARG, dir_macro, DIR_BLOCK_NONE},
    {"nolist", 0, dir_nolist, DIR_BLOCK_NONE},
    {"org", DIR_NEEDS_ARG, dir_org, DIR_BLOCK_NONE},
    {"print", DIR_NEEDS_ARG, dir_print, DIR_BLOCK_NONE},
    {"rept", DIR_NEEDS_ARG, dir_rept, DIR_BLOCK_REPEAT},
    {"rorg", DIR_NEEDS_ARG, dir_rorg, DIR_BLOCK_NONE},
    {"set", DIR_NEEDS_LABEL | DIR_NEEDS_ARG, dir_set, DIR_BLOCK_NONE},
    {"unset", DIR_NEEDS_LABEL, dir_unset, DIR_BLOCK_NONE},
    {"warning", DIR_NEEDS_ARG, dir_warning, DIR_BLOCK_NONE},
    {"word", DIR_NEEDS_ARG, dir_dw, DIR_BLOCK_NONE},
};
constexpr int DIRECTIVE_COUNT = static_cast<int>(sizeof DIRECTIVES / sizeof DIRECTIVES[0]);
static_assert(DIRECTIVE_COUNT == 47);

constexpr size_t longest_directive_name()
{
    size_t longest = 0;
    for (const DirectiveEntry &entry : DIRECTIVES)
        longest = std::max(longest, std::char_traits<char>::length(entry.name));
    return longest;
}
static_assert(longest_directive_name() == ASM_DIRECTIVE_NAME_MAX,
              "ASM_DIRECTIVE_NAME_MAX is the longest directive name");

}  // namespace

bool asm_condition_holds(AsmContext *ctx, const char *operand)
{
    int32_t saved = ctx->allow_undefined;
    ctx->allow_undefined = 1;
    int32_t value = evaluate(ctx, operand);
    ctx->allow_undefined = saved;
    return value != 0;
}

const DirectiveEntry *asm_find_directive(const char *name)
{
    int low = 0;
    int high = DIRECTIVE_COUNT - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        int cmp = std::strcmp(name, DIRECTIVES[mid].name);
        if (cmp == 0)
            return &DIRECTIVES[mid];
        if (cmp < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

const DirectiveEntry *asm_directive_spelled(const char *word)
{
    char lower[ASM_DIRECTIVE_NAME_MAX + 2];  // the longest name, its '.' and the end
    size_t n = std::strlen(word);
    if (n >= sizeof lower)
        return nullptr;
    for (size_t i = 0; i <= n; ++i)
        lower[i] = asm_lower(word[i]);
    return asm_find_directive(lower[0] == '.' ? lower + 1 : lower);
}

const DirectiveEntry *asm_directive_table(int *count)
{
    *count = DIRECTIVE_COUNT;
    return DIRECTIVES;
}
