// The directive table and every directive's effect and messages, checked
// through whole assemblies: data and strings, the character map, space and
// origin, binary and source inclusion, messages, symbols and conditionals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "asm/engine/internal.h"
#include "assemble_run.h"

namespace {

// Three checks together pin the table exactly: the strict ordering rules out duplicate names, the
// count fixes the size, and 47 distinct names from the rows must each be found. Adding or removing
// a directive means changing the table, the count and the rows together.
TEST(DirectiveTable, SortedAndComplete)
{
    int count = 0;
    const DirectiveEntry *table = asm_directive_table(&count);
    // Fatal on purpose, since a different size makes the comparisons below meaningless.
    ASSERT_EQ(count, 47);
    // The order is plain byte order as strcmp sees it, where '.' sorts before letters and a prefix
    // before its longer form, so "ds" comes first, then "ds.b" and "ds.w", then "dw". A new entry
    // has to go in at that exact place.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(std::strcmp(table[i - 1].name, table[i].name), 0) << table[i].name;

    struct Row {
        const char *name;
        // Flags are written as bare numbers rather than through the header's names, so renumbering
        // a flag constant shows up here as a failure too.
        uint32_t flags;
    };
    const Row rows[] = {
        {"align", 2},   {"ascii", 2},      {"ascis", 2}, {"assert", 2}, {"block", 2},
        {"byte", 2},    {"clearchars", 0}, {"db", 2},    {"dc.b", 2},   {"dc.w", 2},
        {"defb", 2},    {"defchar", 2},    {"defm", 2},  {"defs", 2},   {"defw", 2},
        {"display", 2}, {"dl", 2},         {"ds", 2},    {"ds.b", 2},   {"ds.w", 2},
        {"dw", 2},      {"echo", 2},       {"elif", 2},  {"else", 0},   {"elseif", 2},
        {"endif", 0},   {"endm", 0},       {"endr", 0},  {"equ", 3},    {"error", 2},
        {"export", 2},  {"if", 2},         {"ifdef", 2}, {"ifndef", 2}, {"incbin", 2},
        {"include", 2}, {"list", 0},       {"macro", 5}, {"nolist", 0}, {"org", 2},
        {"print", 2},   {"rept", 2},       {"rorg", 2},  {"set", 3},    {"unset", 1},
        {"warning", 2}, {"word", 2},
    };
    // Collects the names that were looked up. If a row were pasted twice in place of another, the
    // set would hold 46 names and the size check after the loop would fail.
    std::set<std::string> seen;
    for (const Row &row : rows) {
        const DirectiveEntry *entry = asm_find_directive(row.name);
        // Must be the fatal form: the following lines read through the pointer, and a missing name
        // would otherwise crash the whole test program instead of failing this test.
        ASSERT_NE(entry, nullptr) << row.name;
        // Guards against a search that stops on a neighbouring entry, for example "ds" when "ds.b"
        // was asked for.
        EXPECT_STREQ(entry->name, row.name);
        EXPECT_EQ(entry->flags, row.flags) << row.name;
        EXPECT_NE(entry->handler, nullptr);
        seen.insert(row.name);
    }
    EXPECT_EQ(seen.size(), 47u);
    // Aliases share their directive's handler.
    EXPECT_EQ(asm_find_directive("byte")->handler, asm_find_directive("db")->handler);
    EXPECT_EQ(asm_find_directive("defb")->handler, asm_find_directive("dc.b")->handler);
    EXPECT_EQ(asm_find_directive("word")->handler, asm_find_directive("dw")->handler);
    EXPECT_EQ(asm_find_directive("block")->handler, asm_find_directive("ds")->handler);
    EXPECT_EQ(asm_find_directive("defw")->handler, asm_find_directive("dw")->handler);
    EXPECT_EQ(asm_find_directive("defs")->handler, asm_find_directive("ds")->handler);
    EXPECT_EQ(asm_find_directive("defm")->handler, asm_find_directive("db")->handler);
    EXPECT_EQ(asm_find_directive("display")->handler, asm_find_directive("print")->handler);
    EXPECT_EQ(asm_find_directive("echo")->handler, asm_find_directive("print")->handler);
    EXPECT_EQ(asm_find_directive("elif")->handler, asm_find_directive("elseif")->handler);
    // The caller strips the one leading '.'; names are lower case.
    EXPECT_EQ(asm_find_directive(".db"), nullptr);
    EXPECT_EQ(asm_find_directive("DB"), nullptr);
    EXPECT_EQ(asm_find_directive(""), nullptr);
    // Misses beyond both ends of the sorted table: "zzz" sorts after the last name, "word", and
    // "a" sorts before the first, "align". The second is also a prefix of a real name, so a lookup
    // that accepts prefixes fails here.
    EXPECT_EQ(asm_find_directive("zzz"), nullptr);
    EXPECT_EQ(asm_find_directive("a"), nullptr);
}

// The parts directives play in the blocks the dispatcher follows, and the
// words that spell a directive: any case, one leading '.', any length.
TEST(DirectiveTable, BlocksAndSpellings)
{
    int count = 0;
    const DirectiveEntry *table = asm_directive_table(&count);
    // Built in table order, so the expected text lists the names alphabetically, each followed by
    // a space, including the last one.
    std::string parts;
    size_t longest = 0;
    for (int i = 0; i < count; ++i) {
        longest = std::max(longest, std::strlen(table[i].name));
        // Entries with no part in a block are left out, so giving a part to another directive by
        // mistake lengthens the string and fails the comparison.
        if (table[i].block != DIR_BLOCK_NONE)
            parts += std::string(table[i].name) + "=" + std::to_string(table[i].block) + " ";
    }
    // The three opening conditionals share one value, as do the two spellings of elseif. The word
    // macro is absent although endm has a part of its own, so code that follows blocks cannot find
    // the start of a macro through this field.
    EXPECT_EQ(parts, "elif=2 else=3 elseif=2 endif=4 endm=5 endr=7 if=1 ifdef=1 ifndef=1 rept=6 ");
    // Equality, not just an upper bound: the longest name is "clearchars" with 10 letters. A
    // longer directive needs the constant raised with it, and removing the longest one needs it
    // lowered.
    EXPECT_EQ(longest, ASM_DIRECTIVE_NAME_MAX);

    // Pointers are compared, so the spelled lookup has to return the very table entry that the
    // exact lookup returns, not an equal copy.
    EXPECT_EQ(asm_directive_spelled("ENDIF"), asm_find_directive("endif"));
    EXPECT_EQ(asm_directive_spelled(".EndM"), asm_find_directive("endm"));
    // The dot does not count towards the length limit: this word has 11 characters, but the 10
    // after the dot just fit.
    EXPECT_EQ(asm_directive_spelled(".clearchars"), asm_find_directive("clearchars"));
    EXPECT_EQ(asm_directive_spelled("CLEARCHARS"), asm_find_directive("clearchars"));
    // One dot is stripped and no more, which leaves ".if", and that is not a name in the table.
    EXPECT_EQ(asm_directive_spelled("..if"), nullptr);
    // With the dot gone, 11 letters remain, one over the limit. Cutting the word to 10 would
    // wrongly match "clearchars", so an overlong word has to be refused, not shortened.
    EXPECT_EQ(asm_directive_spelled(".clearcharsx"), nullptr);
    // Far beyond any name's length, to show that input of arbitrary size gives null and is not
    // copied whole into a buffer sized for names.
    EXPECT_EQ(asm_directive_spelled(std::string(4000, 'e').c_str()), nullptr);
    EXPECT_EQ(asm_directive_spelled(""), nullptr);
    // Nothing is left once the dot is stripped, and an empty name matches no entry.
    EXPECT_EQ(asm_directive_spelled("."), nullptr);
}

// One source text with the exact image it must produce, free of errors and warnings. Sources that
// should report something belong in MessageCase instead.
struct BytesCase {
    // Becomes the test's name through the generator at the end of the list, so it must be unique
    // within the list and hold only letters, digits and underscores, as GoogleTest requires.
    const char *name;
    const char *source;
    std::vector<unsigned char> expected;
    // Address of the first byte in the image, which is not always the first org: with org 0C000h,
    // db 1, org 0BFFEh, db 2 it is BFFEh, the lowest byte placed.
    int32_t start;
};

class DirectiveBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(DirectiveBytes, Emit)
{
    const BytesCase &c = GetParam();
    // Every case gets the same files, whether it uses them or not. The file sub/x.inc asks for
    // plain "d.bin", which exists only under sub, so the case that includes it passes only when
    // the name is resolved against the including file's directory.
    AssembleRun run = assemble_files({{"main.asm", c.source},
                                      {"data.bin", std::string("\x01\x02\x03", 3)},
                                      {"empty.bin", ""},
                                      {"sub/d.bin", "\x7F"},
                                      {"sub/x.inc", " incbin \"d.bin\"\n"}});
    // The collected messages are streamed into the failure text, since the count alone would not
    // tell which line went wrong.
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.warnings, 0) << run.messages;
    EXPECT_EQ(run.image, c.expected);
    // An image without bytes has no first address to compare.
    if (!c.expected.empty()) {
        EXPECT_EQ(run.start, c.start);
    }
}

// Unfilled ds and align leave FFh between placed bytes and add nothing after the last one; a
// filled ds places real bytes. Counters advance item by item: after org 8000h, rorg 0C000h and db
// 1, the line dw lab, $, $$ gives C000h, then C003h because two bytes have gone out, then 8005h,
// as $$ follows the org address. In ascis_clears_bit7, 'A' maps to C1h; bit 7 is dropped from
// every character and set on the last, giving 41h, C1h.
INSTANTIATE_TEST_SUITE_P(
    Data, DirectiveBytes,
    testing::Values(
        BytesCase{"db_string_and_zero", " db \"AB\",0\n", bytes({0x41, 0x42, 0}), 0},
        BytesCase{"db_negative", " db -1, -128, 255\n", bytes({0xFF, 0x80, 0xFF}), 0},
        BytesCase{"db_aliases", " byte 1\n dc.b 2\n defb 3\n .DB 4\n", bytes({1, 2, 3, 4}), 0},
        BytesCase{"db_string_with_semicolon", " db \"A;B\" ; comment\n", bytes({'A', ';', 'B'}), 0},
        BytesCase{"db_string_then_blanks", " db \"AB\" , 1\n", bytes({'A', 'B', 1}), 0},
        BytesCase{"db_quoted_comma_char", " db ',', 1\n", bytes({',', 1}), 0},
        BytesCase{"db_nul_in_string_emits_nothing", " db \"A\\0B\"\n", bytes({'A', 'B'}), 0},
        BytesCase{"dw_low_first", " dw 1234h, -1\n word 5\n dc.w 0FFFFh\n",
                  bytes({0x34, 0x12, 0xFF, 0xFF, 5, 0, 0xFF, 0xFF}), 0},
        BytesCase{"dl_four_bytes", " dl 12345678h, -1\n",
                  bytes({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}), 0},
        BytesCase{"dl_no_range_limit", " dl 1 << 31\n", bytes({0, 0, 0, 0x80}), 0},
        BytesCase{"ascii_escapes", " ascii \"a\\\"b\\n\\x41\\101\"\n",
                  bytes({'a', '"', 'b', 10, 0x41, 0x41}), 0},
        BytesCase{"ascii_trailing_blanks", " ascii \"AB\"   \n", bytes({'A', 'B'}), 0},
        BytesCase{"ascis_high_bit_last", " ascis \"AB\"\n", bytes({0x41, 0xC2}), 0},
        BytesCase{"ascis_one_char", " ascis \"a\"\n", bytes({0xE1}), 0},
        BytesCase{"ascis_clears_bit7", " defchar 'A', 0C1h\n ascis \"AA\"\n", bytes({0x41, 0xC1}),
                  0},
        BytesCase{"ascis_empty", " ascis \"\"\n db 1\n", bytes({1}), 0},
        BytesCase{"defchar_maps", " defchar 'A', 'a'\n defchar \"B\", 1\n db \"AB\", 'A'\n",
                  bytes({'a', 1, 'a'}), 0},
        BytesCase{"defchar_escape", " defchar '\\n', 5\n db \"\\n\"\n", bytes({5}), 0},
        BytesCase{"defchar_low_bits", " defchar 'A', 141h\n db \"A\"\n", bytes({0x41}), 0},
        BytesCase{"clearchars_then_defchar",
                  " clearchars\n defchar 'A', 1\n defchar 'B', 2\n db \"AB\", 'B'\n",
                  bytes({1, 2, 2}), 0},
        BytesCase{"charmap_reset_every_pass", " db \"A\"\n defchar 'A', 1\nlab:\n", bytes({'A'}),
                  0},
        BytesCase{"ds_family", " db 1\n ds 2\n db 2\n ds.b 1\n block 1\n db 3\n ds.w 2\n db 4\n",
                  bytes({1, 0xFF, 0xFF, 2, 0xFF, 0xFF, 3, 0xFF, 0xFF, 0xFF, 0xFF, 4}), 0},
        BytesCase{"ds_after_last_byte_not_in_image", " db 1\n ds 10\n", bytes({1}), 0},
        BytesCase{"ds_fill_family",
                  " db 1\n ds 3,0AAh\n defs 2,-1\n ds.b 1,'x'\n block 1, 0\n ds.w 2,1234h\n db 2\n",
                  bytes({1, 0xAA, 0xAA, 0xAA, 0xFF, 0xFF, 'x', 0, 0x34, 0x12, 0x34, 0x12, 2}), 0},
        BytesCase{"ds_fill_after_last_byte_in_image", " db 1\n ds 2,0\n", bytes({1, 0, 0}), 0},
        BytesCase{"ds_fill_forward_count", " ds n, 5\n db $\nn equ 2\n", bytes({5, 5, 2}), 0},
        BytesCase{"ds_fill_zero_count", " db 1\n ds 0,5\n db 2\n", bytes({1, 2}), 0},
        BytesCase{"align_moves", " db 1\n align 4\n db 2\n", bytes({1, 0xFF, 0xFF, 0xFF, 2}), 0},
        BytesCase{"align_already_aligned", " db 1,2,3,4\n align 4\n db 5\n", bytes({1, 2, 3, 4, 5}),
                  0},
        BytesCase{"align_forward_reference", " db 1\n align n\n db 2\nn equ 2\n",
                  bytes({1, 0xFF, 2}), 0},
        BytesCase{"align_uses_pc", " org 8000h\n rorg 1\n align 4\n db $, $$ & 0FFh\n",
                  bytes({4, 4}), 0x8003},
        BytesCase{"org_and_counters", " org 8000h\n db 1\n dw $\n dw $$\n",
                  bytes({1, 0x01, 0x80, 0x03, 0x80}), 0x8000},
        BytesCase{"rorg_splits_counters", " org 8000h\n rorg 0C000h\nlab: db 1\n dw lab, $, $$\n",
                  bytes({1, 0x00, 0xC0, 0x03, 0xC0, 0x05, 0x80}), 0x8000},
        BytesCase{"org_down_fills_gap", " org 0C000h\n db 1\n org 0BFFEh\n db 2\n",
                  bytes({2, 0xFF, 1}), 0xBFFE},
        BytesCase{"org_label_takes_old_pc", " db 1\nlab org 4\n db lab\n",
                  bytes({1, 0xFF, 0xFF, 0xFF, 1}), 0},
        BytesCase{"incbin_bytes", " db 0AAh\n incbin \"data.bin\"\n db 0BBh\n",
                  bytes({0xAA, 1, 2, 3, 0xBB}), 0},
        BytesCase{"incbin_moves_counters", " org 100h\n incbin <data.bin>\n dw $\n",
                  bytes({1, 2, 3, 0x03, 0x01}), 0x100},
        BytesCase{"incbin_empty", " db 1\n incbin \"empty.bin\"\n db 2\n", bytes({1, 2}), 0},
        BytesCase{"incbin_relative_to_includer", " include \"sub/x.inc\"\n", bytes({0x7F}), 0},
        BytesCase{"incbin_offset_to_end", " incbin \"data.bin\",1\n db $\n", bytes({2, 3, 2}), 0},
        BytesCase{"incbin_offset_and_length", " incbin \"data.bin\" , 1 , 1\n db $\n",
                  bytes({2, 1}), 0},
        BytesCase{"incbin_offset_at_end", " db 1\n incbin \"data.bin\",3\n db 2\n", bytes({1, 2}),
                  0},
        BytesCase{"incbin_bracketed_part", " incbin <data.bin>,2,1\n", bytes({3}), 0},
        BytesCase{"incbin_part_forward_offset", " incbin \"data.bin\",n\nn equ 1\n", bytes({2, 3}),
                  0},
        BytesCase{"if_else_endif",
                  " if 0\n db 1\n else\n db 2\n endif\n if 1\n db 3\n else\n db 4\n endif\n",
                  bytes({2, 3}), 0},
        BytesCase{"if_nested_in_skipped",
                  " if 0\n if 1\n db 1\n else\n db 2\n endif\n db 3\n else\n db 4\n endif\n",
                  bytes({4}), 0},
        BytesCase{"if_nested_active", " if 1\n if 0\n db 1\n else\n db 2\n endif\n db 3\n endif\n",
                  bytes({2, 3}), 0},
        BytesCase{"if_undefined_is_false", " if never_defined\n db 1\n else\n db 2\n endif\n",
                  bytes({2}), 0},
        BytesCase{"dot_forms", " .if 0\n .db 1\n .else\n .db 2\n .endif\n", bytes({2}), 0},
        BytesCase{"ifdef_forward_label", " ifdef later\n db 1\n endif\nlater:\n db 2\n",
                  bytes({1, 2}), 0},
        BytesCase{"ifdef_set_only_after_set",
                  " ifdef v\n db 1\n endif\nv .set 1\n ifdef v\n db 2\n endif\n", bytes({2}), 0},
        BytesCase{"ifndef", " ifndef nothing\n db 1\n endif\n ifndef _Z80\n db 2\n endif\n",
                  bytes({1}), 0},
        BytesCase{"set_in_sequence", "x .set 1\n db x\nx .set 2\n db x\nx .set x+1\n db x\n",
                  bytes({1, 2, 3}), 0},
        BytesCase{"unset_makes_undefined",
                  "x .set 1\nx unset\n ifdef x\n db 1\n else\n db 2\n endif\n", bytes({2}), 0},
        BytesCase{"equ_forward", " db x\nx equ 5\n", bytes({5}), 0},
        BytesCase{"export_no_effect_on_bytes", " export a, b\na equ 1\nb:\n db a\n", bytes({1}),
                  0}),
    [](const testing::TestParamInfo<BytesCase> &info) { return std::string(info.param.name); });

// A source with the complete message text it must produce. The text is compared whole, so order,
// line numbers, notes and the absence of further messages are all part of the expectation.
struct MessageCase {
    const char *name;
    const char *source;
    const char *messages;
    // Notes are not counted here or in warnings: an unclosed string prints an error and a note yet
    // counts as one error, and print reports through notes with both counts at zero.
    int errors;
    int warnings;
};

class DirectiveMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(DirectiveMessages, Report)
{
    const MessageCase &c = GetParam();
    // The data.bin here holds one byte, not the three of the suite above, which is why the incbin
    // messages say size 1. The if in open.inc is left open to show that a conditional must be
    // closed in the file that opened it.
    AssembleRun run = assemble_files(
        {{"main.asm", c.source}, {"open.inc", " nop\n if 1\n nop\n"}, {"data.bin", "\x01"}});
    EXPECT_EQ(run.messages, c.messages);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.warnings, c.warnings);
}

// Values print as 32-bit hex, so -32769 appears as FFFF7FFFh. Range errors wait for the final
// pass: in db 1, 256, "A" x, 2 the syntax error ends the run first and 256 goes unreported. Fill
// limits count bytes, not items: 1000001h bytes is refused, and so is ds.w 800001h, which would
// need 1000002h. A missing ENDIF is reported one line past the end of its file, with a note at the
// opening if. The pass limit message carries no file or line.
INSTANTIATE_TEST_SUITE_P(
    Messages, DirectiveMessages,
    testing::Values(
        MessageCase{"db_out_of_range_final_only", " db 300\n",
                    "main.asm:1: error: Value 12Ch exceeds range of argument\n", 1, 0},
        MessageCase{"dw_out_of_range", " dw 65536, -32769\n",
                    "main.asm:1: error: Value 10000h exceeds range of argument\n"
                    "main.asm:1: error: Value FFFF7FFFh exceeds range of argument\n",
                    2, 0},
        MessageCase{"db_list_goes_on_after_item_error", " db 1, 256, \"A\" x, 2\n",
                    "main.asm:1: error: Invalid argument\n", 1, 0},
        MessageCase{"ascii_junk_after_string", " ascii \"AB\" x\n",
                    "main.asm:1: error: Invalid argument\n", 1, 0},
        MessageCase{"ascii_no_opening_quote", " ascii AB\n",
                    "main.asm:1: error: Invalid argument\n", 1, 0},
        MessageCase{"ascii_no_closing_quote", " ascis \"AB\n",
                    "main.asm:1: error: Invalid argument\n"
                    "main.asm:1: note: the string opened at column 8 is not closed\n",
                    1, 0},
        MessageCase{"invalid_character_final_only", " clearchars\n defchar 'A', 1\n db \"AB\"\n",
                    "main.asm:3: error: Invalid character 'B'\n", 1, 0},
        MessageCase{"defchar_one_item", " defchar 'A'\n",
                    "main.asm:1: error: Not enough arguments\n", 1, 0},
        MessageCase{"defchar_no_quote", " defchar A, 1\n",
                    "main.asm:1: error: Invalid character constant\n", 1, 0},
        MessageCase{"defchar_two_chars", " defchar 'AB', 1\n",
                    "main.asm:1: error: Invalid character constant\n", 1, 0},
        MessageCase{"incbin_missing", " incbin \"nothere.bin\"\n",
                    "main.asm:1: error: Cannot read file 'nothere.bin'\n", 1, 0},
        MessageCase{"incbin_unquoted", " incbin data.bin\n",
                    "main.asm:1: error: Invalid argument\n", 1, 0},
        MessageCase{"incbin_mismatched", " incbin \"data.bin>\n",
                    "main.asm:1: error: Invalid argument\n"
                    "main.asm:1: note: the file name opened at column 9 is not closed\n",
                    1, 0},
        MessageCase{"incbin_offset_past_end", " incbin \"data.bin\",2\n",
                    "main.asm:1: error: Offset 2 is outside file 'data.bin' (size 1)\n", 1, 0},
        MessageCase{"incbin_negative_offset", " incbin \"data.bin\",-1,1\n",
                    "main.asm:1: error: Offset -1 is outside file 'data.bin' (size 1)\n", 1, 0},
        MessageCase{"incbin_length_past_end", " incbin \"data.bin\",0,2\n",
                    "main.asm:1: error: Length 2 at offset 0 is outside file 'data.bin' (size 1)\n",
                    1, 0},
        MessageCase{
            "incbin_negative_length", " incbin \"data.bin\",1,-1\n",
            "main.asm:1: error: Length -1 at offset 1 is outside file 'data.bin' (size 1)\n", 1, 0},
        MessageCase{"incbin_part_of_missing_file", " incbin \"nothere.bin\",1\n",
                    "main.asm:1: error: Cannot read file 'nothere.bin'\n", 1, 0},
        MessageCase{"ds_fill_out_of_range", " ds 2,256\n ds.w 1,65536\n",
                    "main.asm:1: error: Value 100h exceeds range of argument\n"
                    "main.asm:2: error: Value 10000h exceeds range of argument\n",
                    2, 0},
        MessageCase{"ds_fill_negative_count", " ds -1,0\n",
                    "main.asm:1: error: Invalid fill count -1\n", 1, 0},
        MessageCase{"ds_fill_more_than_an_image", " ds 1000001h,0\n ds.w 800001h,0\n",
                    "main.asm:1: error: Invalid fill count 16777217\n"
                    "main.asm:2: error: Invalid fill count 8388609\n",
                    2, 0},
        MessageCase{"print_items", " print \"n=\", 5, \" d=\", DEC ( 10 ), \" \", -1, \" a,b\"\n",
                    "main.asm:1: note: n=5h d=10 FFFFFFFFh a,b\n", 0, 0},
        MessageCase{"print_final_pass_only", " display \"at \", dec(lab)\n nop\nlab:\n .echo lab\n",
                    "main.asm:1: note: at 1\n"
                    "main.asm:4: note: 1h\n",
                    0, 0},
        MessageCase{"print_item_error_prints_nothing", " print \"x=\", nothere\n print \"ab\n",
                    "main.asm:1: error: Undefined label 'nothere'\n"
                    "main.asm:2: error: Invalid argument\n"
                    "main.asm:2: note: the string opened at column 8 is not closed\n",
                    2, 0},
        MessageCase{"include_missing", " include <nothere.inc>\n",
                    "main.asm:1: error: Cannot read file 'nothere.inc'\n", 1, 0},
        MessageCase{"include_lone_quote", " include \"\n",
                    "main.asm:1: error: Invalid argument\n"
                    "main.asm:1: note: the file name opened at column 10 is not closed\n",
                    1, 0},
        MessageCase{"error_quoted_once", " nop\n error \"Stop here\"\nlab:\n",
                    "main.asm:2: error: Stop here\n", 1, 0},
        MessageCase{"error_unquoted", " error bad \"thing\n", "main.asm:1: error: bad \"thing\n", 1,
                    0},
        MessageCase{"warning_final_pass_only", "lab:\n warning \"careful\"\n",
                    "main.asm:2: warning: careful\n", 0, 1},
        MessageCase{"else_without_if", " else\n", "main.asm:1: error: ELSE without preceding IF\n",
                    1, 0},
        MessageCase{"endif_without_if", " if 1\n endif\n endif\n",
                    "main.asm:3: error: ENDIF without preceding IF\n", 1, 0},
        MessageCase{"else_after_else", " if 1\n else\n nop\n else\n nop\n endif\n", "", 0, 0},
        MessageCase{"missing_endif", " if 0\n",
                    "main.asm:2: error: Missing ENDIF at end of file\n"
                    "main.asm:1: note: the if opened here\n",
                    1, 0},
        MessageCase{"missing_endif_in_include", " include \"open.inc\"\n endif\n",
                    "open.inc:4: error: Missing ENDIF at end of file\n"
                    "open.inc:2: note: the if opened here\n"
                    "main.asm:2: error: ENDIF without preceding IF\n",
                    2, 0},
        MessageCase{"align_zero_final_pass", " align 0\n",
                    "main.asm:1: error: Invalid alignment 0\n", 1, 0},
        MessageCase{"align_negative", " nop\n align -4\n",
                    "main.asm:2: error: Invalid alignment -4\n", 1, 0},
        MessageCase{"set_after_equ", "x equ 1\nx .set 2\n",
                    "main.asm:2: error: Label 'x' redefined with SET after EQU\n", 1, 0},
        MessageCase{"unset_label", "x:\nx unset\n",
                    "main.asm:2: error: Cannot UNSET label which has not been SET\n", 1, 0},
        MessageCase{"pass_limit", "x equ x+1\n", "Error: Maximum number of passes exceeded\n", 1,
                    0}),
    [](const testing::TestParamInfo<MessageCase> &info) { return std::string(info.param.name); });

// An error directive ends the run after the first pass, and no image is handed back although db 1
// came before it. Compare the range error in the next test, which does not withhold the image.
TEST(Directive, ErrorStopsAfterPassZero)
{
    AssembleRun run = assemble_text(" db 1\n error \"x\"\nlab:\n");
    EXPECT_EQ(run.passes, 1);
    EXPECT_FALSE(run.has_image);
}

TEST(Directive, RangeErrorStillHandsBackImage)
{
    AssembleRun run = assemble_text("lab: db 300, 1\n");
    EXPECT_EQ(run.errors, 1);
    EXPECT_TRUE(run.has_image);
    // 300 is 12Ch, and the low byte 2Ch is stored, so later bytes keep their places in spite of
    // the error.
    EXPECT_EQ(run.image, bytes({0x2C, 1}));
}

// The symbol grows by one in each pass, so its value never settles and the assembler has to give
// up. The single error is the limit itself, and no image comes back from an unsettled run.
TEST(Directive, PassLimitRunsThirtyThreePasses)
{
    AssembleRun run = assemble_text("x equ x+1\n");
    EXPECT_EQ(run.passes, 33);
    EXPECT_EQ(run.errors, 1);
    EXPECT_FALSE(run.has_image);
}

TEST(Directive, SymbolValues)
{
    // The names after the source are the symbols whose final values the run reports. Reserving
    // three words moves the counter from 8000h to 8006h, db 1 to 8007h, and align 4 to 8008h.
    // After rorg 0C000h and one more byte it stands at C001h.
    AssembleRun run =
        assemble_text(" org 8000h\n ds.w 3\nw6:\n db 1\n align 4\nal:\n rorg 0C000h\nrl:\n db 2\n"
                      "x .set 5\nx .set x*2\nc equ 'A'+1\nlab org 10h\n",
                      {"w6", "al", "rl", "x", "c", "lab"});
    EXPECT_EQ(run.errors, 0) << run.messages;
    EXPECT_EQ(run.values["w6"], 0x8006);
    EXPECT_EQ(run.values["al"], 0x8008);
    EXPECT_EQ(run.values["rl"], 0xC000);
    EXPECT_EQ(run.values["x"], 10);
    EXPECT_EQ(run.values["c"], 0x42);
    // A label on an org line takes the counter from before the move, here C001h and not 10h.
    EXPECT_EQ(run.values["lab"], 0xC001);
    // The six bytes reserved at 8000h come before the first placed byte, so the image starts at
    // 8006h. The FFh is the one byte skipped by align.
    EXPECT_EQ(run.image, bytes({1, 0xFF, 2}));
    EXPECT_EQ(run.start, 0x8006);
}

// The room of an image runs to the end of the last space reserved past its
// last byte (ds, ds.b, ds.w, block, align); space reserved before a later
// byte, below the first byte, or moved over by org is no part of it.
TEST(Directive, ReservedSpacePastTheLastByteEndsTheRoom)
{
    struct RoomCase {
        const char *source;
        // The end is exclusive: two bytes at E315h end at E317h.
        int32_t start, end;
        // Equal to end when nothing is reserved past the last byte, otherwise greater.
        int64_t room_end;
    };
    // Worked numbers: after one byte at E315h, ds.b 3, ds.w 2 and block 1 reserve 3 + 4 + 1 = 8
    // bytes, so the room ends at E31Eh. For align 10h it runs from E316h to the next multiple,
    // E320h. A zero or negative count without a fill value reserves nothing and reports nothing,
    // while ds -1,0 with a fill is an error.
    const RoomCase cases[] = {
        {" org 0E315h\n db 1,2\n", 0xE315, 0xE317, 0xE317},
        {" org 0E315h\n db 1,2\nbuf: ds 100\n", 0xE315, 0xE317, 0xE317 + 100},
        {" org 0E315h\n db 1\n ds.b 3\n ds.w 2\n block 1\n", 0xE315, 0xE316, 0xE316 + 8},
        {" org 0E315h\n db 1\n align 10h\n", 0xE315, 0xE316, 0xE320},
        // The highest reservation counts, wherever it stands.
        {" org 0E315h\n db 1\n ds 10\n org 0E316h\n ds 2\n", 0xE315, 0xE316, 0xE320},
        {" org 0F000h\n ds 16\n org 0E315h\n db 1\n", 0xE315, 0xE316, 0xF010},
        // Space filled by later bytes, below the first byte, or an org forward.
        {" org 0E315h\n db 1\n ds 10\n db 2\n", 0xE315, 0xE321, 0xE321},
        {" org 0E300h\n ds 10\n org 0E315h\n db 1\n", 0xE315, 0xE316, 0xE316},
        {" org 0E315h\n db 1\n org 0E400h\n", 0xE315, 0xE316, 0xE316},
        {" org 0E315h\n db 1\n ds 0\n ds -5\n", 0xE315, 0xE316, 0xE316},
        // A filled ds places its bytes: they are part of the image.
        {" org 0E315h\n db 1\n ds 4,0\n", 0xE315, 0xE31A, 0xE31A},
        {" org 0E315h\n db 1\n ds.w 2,0\n ds 3\n", 0xE315, 0xE31A, 0xE31D},
    };
    for (const RoomCase &c : cases) {
        // These cases have no names of their own, so the source text is attached to any failure
        // inside the loop.
        SCOPED_TRACE(c.source);
        AssembleRun run = assemble_text(c.source);
        EXPECT_EQ(run.errors, 0) << run.messages;
        EXPECT_EQ(run.start, c.start);
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.room_end, c.room_end);
    }
}

TEST(Directive, HugeCountersWrapWithoutOverflow)
{
    // Counters are 32-bit: a reservation past the top wraps around.
    AssembleRun run = assemble_text(
        " org 7FFFFFFFh\n ds 7FFFFFFFh\n ds.w 40000000h\n align 40000000h\nhi:\n org 0\n db 1\n",
        {"hi"});
    EXPECT_EQ(run.errors, 0) << run.messages;
    // Addresses are reported as signed 32-bit values, so the expected one is the most negative
    // number and is written through a cast.
    EXPECT_EQ(run.values["hi"], static_cast<int32_t>(0x80000000u));
    // The huge reservations place no bytes, so the image is just the one byte at 0 and is not
    // stretched across the address range.
    EXPECT_EQ(run.image, bytes({1}));
}

// Handlers are called directly on a bare context, without assembling anything, because their
// effect is on context fields and not on bytes. All three have flags 0 in the table and must work
// with null for both remaining arguments.
TEST(Directive, ListingSwitchesFollowListFlag)
{
    AsmOutputs outputs{};
    AsmContext *ctx = asm_context_new(0, &outputs);
    // Switched on by hand first, so that nolist has something to change whatever a new context
    // starts with.
    ctx->listing_on = 1;
    asm_find_directive("nolist")->handler(ctx, nullptr, nullptr);
    EXPECT_EQ(ctx->listing_on, 0);
    asm_find_directive("list")->handler(ctx, nullptr, nullptr);
    EXPECT_EQ(ctx->listing_on, 1);
    // Filled with a nonzero value so that the check below proves every entry was cleared, not just
    // those a new context happens to set.
    std::memset(ctx->charmap, 7, sizeof ctx->charmap);
    asm_find_directive("clearchars")->handler(ctx, nullptr, nullptr);
    for (unsigned char entry : ctx->charmap)
        EXPECT_EQ(entry, 0);
    asm_context_free(ctx);
}

}  // namespace
