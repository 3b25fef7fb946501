// The shortcuts that make a pass cheap give the same results as the plain
// rules they stand for: lines read in blocks split as the one-character
// reader splits them (also across block boundaries and in very long lines);
// the instruction encoder picks the form and bytes that trying every form in
// order picks; a listing collected in the driver's buffer is the listing
// written line by line; the lookup trail of label definitions finds the same
// symbols as plain lookups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "asm/engine/internal.h"
#include "asm/front/front.h"
#include "asm/z80/z80.h"
#include "capture.h"
#include "common/version.h"
#include "common/xalloc.h"
#include "source_lines.h"
#include "spine_run.h"
#include "z80_support.h"

namespace {

namespace fs = std::filesystem;
using spine::TempDir;
using spine::write_file;

// The reading rule itself: a line ends after a line feed, or after a
// carriage return and the line feed right after it if there is one; a zero
// byte ends the text of its line early; the last line may lack an ending.
std::vector<std::string> reference_lines(const std::string &data)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < data.size()) {
        size_t j = i;
        while (j < data.size() && data[j] != '\n' && data[j] != '\r')
            ++j;
        if (j < data.size()) {
            if (data[j] == '\r' && j + 1 < data.size() && data[j + 1] == '\n')
                ++j;
            ++j;
        }
        std::string line = data.substr(i, j - i);
        lines.push_back(line.substr(0, line.find('\0')));
        i = j;
    }
    return lines;
}

TEST(FastReader, SplitsLikeTheRuleOnRandomTexts)
{
    TempDir dir;
    std::mt19937 rng(81);
    const char alphabet[] = {'a', 'b', ' ', '\t', ';', '\n', '\r', '\0', 'x'};
    for (int round = 0; round < 40; ++round) {
        std::string data;
        size_t size = rng() % 5000;
        for (size_t i = 0; i < size; ++i)
            data += alphabet[rng() % sizeof alphabet];
        write_file("r.asm", data);
        dir.run.renew();  // a run reads a file once: each round is a run of its own
        SourceHandle *h = src_open(dir.sources(), "r.asm", nullptr, 1);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(read_lines(h), reference_lines(data)) << "round " << round;
        EXPECT_EQ(src_next_line(h), nullptr) << "stays at the end";
        src_close(h);
        h = src_open(dir.sources(), "r.asm", nullptr, 1);
        EXPECT_EQ(read_lines(h), reference_lines(data)) << "read again, round " << round;
        src_close(h);
    }
}

TEST(FastReader, LinesAcrossBlockBoundaries)
{
    TempDir dir;
    // Line endings on both sides of the 64 KiB blocks the reader asks for,
    // a carriage return and its line feed split by a boundary, and lines
    // much longer than a block.
    for (size_t at : {65535u, 65536u, 65537u, 131071u}) {
        std::string data(at - 1, 'p');
        data += "\r\nq\rr\n";
        data += std::string(200000, 's');
        data += "\r";
        data += std::string(70000, 't');
        write_file("b.asm", data);
        dir.run.renew();
        SourceHandle *h = src_open(dir.sources(), "b.asm", nullptr, 1);
        ASSERT_NE(h, nullptr);
        std::vector<std::string> got = read_lines(h);
        std::vector<std::string> want = reference_lines(data);
        ASSERT_EQ(got.size(), want.size()) << "boundary at " << at;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(got[i], want[i]) << "line " << i << ", boundary at " << at;
        src_close(h);
    }
}

TEST(FastReader, FetchedLinesStayUntilTheNextFetch)
{
    TempDir dir;
    write_file("main.asm", " nop\nlabel: halt\r\n ret");
    AsmOutputs outputs{};
    AsmContext *ctx = asm_context_new(0, &outputs);
    ASSERT_EQ(asm_push_source(ctx, "main.asm", 1), 0);
    const char *first = asm_fetch_line(ctx, ctx->sources);
    EXPECT_STREQ(first, " nop\n");
    EXPECT_STREQ(asm_fetch_line(ctx, ctx->sources), "label: halt\r\n");
    EXPECT_STREQ(asm_fetch_line(ctx, ctx->sources), " ret");
    EXPECT_EQ(asm_fetch_line(ctx, ctx->sources), nullptr);
    EXPECT_EQ(ctx->sources->line, 4);
    asm_pop_source(ctx);
    asm_context_free(ctx);
}

// A context back at address 0 with an empty image.
void restart(Z80Context &z)
{
    asm_alloc(z.ctx, z.ctx->image, 0);
    z.ctx->image = nullptr;
    z.ctx->image_start = z.ctx->image_end = z.ctx->image_limit = 0;
    z.ctx->pc = z.ctx->load_pc = 0;
    z.ctx->line_address = z.ctx->line_bytes = 0;
}

// What trying every form in order gives: the bytes of the first form that
// matches, encoded field by field (its messages go to standard error); or
// the message that no form matched.
std::string tried_in_order(Z80Context &z, const MnemonicEntry *entry, const char *operands)
{
    restart(z);
    char *captures[3];
    for (const InstructionForm *form = entry->forms; form->pattern; ++form) {
        int matched = pattern_match(z.ctx, form->pattern, operands, captures);
        if (!matched) {
            pattern_free_captures(z.ctx, captures);
            continue;
        }
        uint32_t word = form->opcode;
        for (int i = 0; i < 3; ++i)
            if (captures[i])
                word = z80_encode_field(z.ctx, word, captures[i], form->fields[i].kind,
                                        form->fields[i].shift);
        pattern_free_captures(z.ctx, captures);
        for (int i = 0; i < form->length; ++i)
            asm_emit_byte(z.ctx, static_cast<int>((word >> (8 * i)) & 0xFF));
        return z80_hex(z.image());
    }
    asm_report(z.ctx, ASM_REPORT_LINE_ERROR, "Unknown argument form '%s %s'", entry->name,
               operands ? operands : "");
    return z80_hex(z.image());
}

// Messages without the note lines among them.
std::string without_notes(const std::string &messages)
{
    std::string out;
    for (size_t at = 0; at < messages.size();) {
        size_t end = messages.find('\n', at);
        end = end == std::string::npos ? messages.size() : end + 1;
        if (messages.compare(at, std::strlen(Z80_NOTE), Z80_NOTE) != 0)
            out.append(messages, at, end - at);
        at = end;
    }
    return out;
}

std::string assembled(Z80Context &z, const MnemonicEntry *entry, const char *operands)
{
    restart(z);
    z80_assemble_instruction(z.ctx, entry, operands);
    return z80_hex(z.image());
}

TEST(FastForms, SameFormAndBytesAsTryingEveryFormInOrder)
{
    std::vector<std::string> texts = operand_corpus();
    Z80Context reference, fast;
    asm_define_symbol(reference.ctx, "lab", 0x1234);
    asm_define_symbol(fast.ctx, "lab", 0x1234);
    size_t compared = 0;
    for (int m = 0; m < MNEMONIC_COUNT; ++m) {
        const MnemonicEntry *entry = &MNEMONICS[m];
        // Every text of the mnemonic, first without operands; the messages
        // of all of them in one piece.
        std::vector<std::string> want, got;
        std::string want_messages = z80_capture([&] {
            want.push_back(tried_in_order(reference, entry, nullptr));
            for (const std::string &text : texts)
                want.push_back(tried_in_order(reference, entry, text.c_str()));
        });
        std::string got_messages = z80_capture([&] {
            got.push_back(assembled(fast, entry, nullptr));
            for (const std::string &text : texts)
                got.push_back(assembled(fast, entry, text.c_str()));
        });
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(want[i], got[i])
                << entry->name << " " << (i ? texts[i - 1] : "(no operands)");
        // The reference knows nothing of notes; they are checked with their
        // messages elsewhere.
        EXPECT_EQ(want_messages, without_notes(got_messages)) << entry->name;
        compared += want.size();
    }
    EXPECT_GT(compared, size_t{100000});
}

TEST(FastForms, EarlierPassesAdvanceByTheSameLength)
{
    for (const char *text :
         {"a,b", "hl,1234h", "(ix+5),a", "a,(lab)", "nz,lab", "(hl)", "bc,(5)", "x,y"}) {
        for (int m = 0; m < MNEMONIC_COUNT; ++m) {
            const MnemonicEntry *entry = &MNEMONICS[m];
            Z80Context final_pass(true);
            std::string final_messages =
                z80_capture([&] { z80_assemble_instruction(final_pass.ctx, entry, text); });
            Z80Context early(false);
            std::string early_messages =
                z80_capture([&] { z80_assemble_instruction(early.ctx, entry, text); });
            EXPECT_EQ(early.ctx->pc, final_pass.ctx->pc) << entry->name << " " << text;
            bool unknown = final_messages.find("Unknown argument form") != std::string::npos;
            EXPECT_EQ(unknown, early_messages.find("Unknown argument form") != std::string::npos)
                << entry->name << " " << text;
        }
    }
}

// The table searched one name after another.
const MnemonicEntry *searched(const std::string &name)
{
    for (int m = 0; m < MNEMONIC_COUNT; ++m)
        if (name == MNEMONICS[m].name)
            return &MNEMONICS[m];
    return nullptr;
}

TEST(FastForms, MnemonicLookupFindsWhatASearchFinds)
{
    std::vector<std::string> names = {"",   "l",   "lda", "ldirx", "nopnop", "\x80",
                                      "LD", "equ", "db",  "sl",    "s"};
    for (int m = 0; m < MNEMONIC_COUNT; ++m) {
        std::string name = MNEMONICS[m].name;
        names.push_back(name);
        names.push_back(name + "x");
        names.push_back(name + "r");
        names.push_back(name.substr(0, name.size() - 1));
        names.push_back(name.substr(1));
    }
    for (const std::string &name : names)
        EXPECT_EQ(z80_find_mnemonic(name.c_str()), searched(name)) << name;
}

// Writes the same listing through a record with and without the driver's
// buffer and gives both files.
template <typename Write>
std::pair<std::string, std::string> both_listings(Write write)
{
    fs::path dir = test_temp_dir("quarn-fast");
    std::string texts[2];
    for (int buffered = 0; buffered < 2; ++buffered) {
        spine::TestRun run;
        AsmOutputs out{};
        out.run = &run.run;
        out.source = "s.asm";
        out.version = "1.1K";
        std::string path = (dir / ("l" + std::to_string(buffered) + ".lst")).string();
        out.lst_path = xstrdup(path.c_str());
        std::vector<char> buffer(buffered ? 4096 : 0);
        if (buffered) {
            out.listing_buffer = buffer.data();
            out.listing_buffer_size = buffer.size();
        }
        capture_begin(stderr);
        write(&out);
        capture_end(stderr);
        listing_end(&out);
        finish_outputs(&run.run);
        xmalloc(out.lst_path, 0);
        texts[buffered] = test_read_text(path);
    }
    fs::remove_all(dir);
    return {texts[0], texts[1]};
}

TEST(FastListing, BufferedListingIsTheListingWrittenLineByLine)
{
    unsigned char bytes[40];
    for (int i = 0; i < 40; ++i)
        bytes[i] = static_cast<unsigned char>(i * 37);
    std::string long_text(5000, 'w');
    auto listings = both_listings([&](AsmOutputs *out) {
        listing_begin_pass(0, 0, out);
        listing_line(1, " nop\n", 0, 0, nullptr, ASM_LINE_OTHER, "", out);
        listing_begin_pass(1, 1, out);  // the first pass's text is dropped
        for (int32_t length = 0; length <= 12; ++length)
            listing_line(length + 1, "\tld a,b\t; c\r\n", 0x8000 + length, length, bytes,
                         ASM_LINE_INSTRUCTION, "", out);
        listing_line(99999, "x", -1, 3, nullptr, ASM_LINE_OTHER, "", out);
        listing_line(100000, "y\n", 0x7FFFFFFF, 5, bytes, ASM_LINE_OTHER, "", out);
        listing_line(-12, "a\rb\nc\r\n", 0, 2, bytes, ASM_LINE_OTHER, "", out);
        listing_line(123456789, long_text.c_str(), 0xFFFF, 40, bytes, ASM_LINE_OTHER, "", out);
        listing_line(7, "", 0, 0, nullptr, ASM_LINE_OTHER, "", out);
        for (int i = 0; i < 300; ++i)
            listing_line(i, " db 1,2,3\n", i * 3, 3, bytes, ASM_LINE_DIRECTIVE, "", out);
        asm_message_sink("t.asm:7: error: Syntax error", out);
        listing_line(8, " after the message\n", 0, 0, nullptr, ASM_LINE_OTHER, "", out);
        listing_symbol("first", 0x1234, 0, out);
        listing_symbol("minus", -1, 0, out);
        listing_symbol(long_text.c_str(), 5, 0, out);
    });
    EXPECT_EQ(listings.first, listings.second);
    EXPECT_NE(listings.first.find("*** t.asm:7: error: Syntax error\n8     00000000"),
              std::string::npos)
        << "the message stands between the lines around it";
    EXPECT_EQ(listings.first.find(" nop"), std::string::npos);
}

// The listing line by its rule, written with printf: "%-5d %08lX", five
// byte columns (" %02X", " XX" for bytes not known, blanks past the
// length), the separator, the text without any CR or LF, and the bytes past
// the fifth five to a continuation line.
std::string reference_line(int number, const std::string &text, int32_t address, int32_t length,
                           const unsigned char *bytes)
{
    auto byte = [&](int32_t i) {
        char column[8];
        if (bytes)
            std::snprintf(column, sizeof column, " %02X", bytes[i]);
        else
            std::snprintf(column, sizeof column, " XX");
        return std::string(column);
    };
    char head[32];
    std::snprintf(head, sizeof head, "%-5d %08lX", number,
                  static_cast<unsigned long>(static_cast<uint32_t>(address)));
    std::string line = head;
    for (int32_t i = 0; i < 5; ++i)
        line += i < length ? byte(i) : "   ";
    line += "   ";
    for (char c : text)
        if (c != '\r' && c != '\n')
            line += c;
    for (int32_t i = 5; i < length; ++i) {
        if (i % 5 == 0)
            line += "\n              ";
        line += byte(i);
    }
    return line + "\n";
}

TEST(FastListing, EveryLineIsItsRule)
{
    std::mt19937 rng(1981);
    unsigned char bytes[64];
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(rng());
    const char alphabet[] = {'a', ' ', '\t', ';', '\r', '\n', 'Z', '%', '"'};
    std::string expected;
    std::vector<std::tuple<int, std::string, int32_t, int32_t, bool>> lines;
    for (int i = 0; i < 2000; ++i) {
        int number = static_cast<int>(rng() % 4 == 0 ? rng() : rng() % 100000) * (i % 97 ? 1 : -1);
        std::string text;
        for (size_t n = rng() % (i % 50 ? 40 : 3000); n > 0; --n)
            text += alphabet[rng() % sizeof alphabet];
        auto address = static_cast<int32_t>(rng() % 3 ? rng() % 0x10000 : rng());
        auto length = static_cast<int32_t>(rng() % 4 ? rng() % 6 : rng() % 64);
        bool known = rng() % 8 != 0;
        lines.emplace_back(number, text, address, length, known);
        expected += reference_line(number, text, address, length, known ? bytes : nullptr);
    }
    auto listings = both_listings([&](AsmOutputs *out) {
        listing_begin_pass(0, 1, out);
        for (const auto &[number, text, address, length, known] : lines)
            listing_line(number, text.c_str(), address, length, known ? bytes : nullptr,
                         ASM_LINE_OTHER, "", out);
    });
    const std::string header = std::string("Quarn version ") + TOOLCHAIN_VERSION +
                               "\nSource File: s.asm\nAssembling for ROM version: 1.1K\n\n";
    EXPECT_EQ(listings.first, header + expected);
    EXPECT_EQ(listings.second, header + expected);
}

TEST(FastSymbols, DefinitionTrailFindsTheSameSymbols)
{
    AsmOutputs outputs{};
    AsmContext *ctx = asm_context_new(0, &outputs);
    std::vector<std::string> names = {"one", "two", "three", "two", "four"};
    std::vector<Symbol *> first;
    for (const std::string &n : names)
        first.push_back(asm_symbol_get_for_definition(ctx, n.c_str()));
    ctx->label_trail_count = ctx->label_trail_pos;  // as at the end of a pass
    ctx->label_trail_pos = 0;
    // The same order, then a different one: the same symbols either way.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(asm_symbol_get_for_definition(ctx, names[i].c_str()), first[i]);
    ctx->label_trail_count = ctx->label_trail_pos;
    ctx->label_trail_pos = 0;
    EXPECT_EQ(asm_symbol_get_for_definition(ctx, "four"), asm_symbol_get(ctx, "four"));
    EXPECT_EQ(asm_symbol_get_for_definition(ctx, "one"), asm_symbol_get(ctx, "one"));
    Symbol *fresh = asm_symbol_get_for_definition(ctx, "five");
    EXPECT_STREQ(fresh->name, "five");
    EXPECT_EQ(asm_symbol_get(ctx, "five"), fresh);
    asm_context_free(ctx);
}

}  // namespace
