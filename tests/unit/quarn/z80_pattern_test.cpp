// The operand pattern matcher: register, pair and index captures, literal
// letters in either case, expression captures with their terminators,
// quoted strings and groups, captures left after a failed match, and comma
// lists walked with "*,*".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/engine/internal.h"
#include "z80_support.h"

namespace {

struct PatternCase {
    const char *pattern;
    const char *text;  // null: no operand field
    int matches;
    std::vector<const char *> captures;  // expected slots, in order; the rest are none
};

const PatternCase PATTERN_CASES[] = {
    // The empty pattern.
    {"", nullptr, 1, {}},
    {"", "", 1, {}},
    {"", "  \t", 1, {}},
    {"", "a", 0, {}},
    {"a", nullptr, 0, {}},
    {"*", nullptr, 0, {}},
    // 8-bit registers.
    {"?,!", "A , B", 1, {"7", "0"}},
    {"?,!", "c,d", 1, {"1", "2"}},
    {"?,!", "e,h", 1, {"3", "4"}},
    {"?,!", "l,(hl)", 1, {"5", "6"}},
    {"!", "( HL )", 1, {"6"}},
    {"!", "(Hl)", 1, {"6"}},
    {"!", "(h l)", 0, {}},
    {"!", "(hl", 0, {}},
    {"!", "(ix)", 0, {}},
    {"?", "(hl)", 0, {}},
    {"#", "a", 1, {"7"}},
    {"#", "e", 1, {"3"}},
    {"#", "h", 0, {}},
    {"#", "l", 0, {}},
    {"#", "(hl)", 0, {}},
    {"!", "bc", 0, {"0"}},  // only the first letter is looked at
    {"!c", "bc", 1, {"0"}},
    {"!", "f", 0, {}},
    {"!", "", 0, {}},
    {"?", "i", 0, {}},
    // Register pairs.
    {"$", "hl", 1, {"4"}},
    {"$", "BC", 1, {"0"}},
    {"$", "De", 1, {"2"}},
    {"$", "sp", 1, {"6"}},
    {"$", "af", 0, {}},
    {"@", "af", 1, {"6"}},
    {"@", "sp", 0, {}},
    {"@", "hl", 1, {"4"}},
    {"$", "h l", 0, {}},
    {"$", "h", 0, {}},
    {"$", "ix", 0, {}},
    // Index registers.
    {"&", "IY", 1, {"$FD"}},
    {"&", "ix", 1, {"$DD"}},
    {"&h", "ixh", 1, {"$DD"}},
    {"&l", "iYL", 1, {"$FD"}},
    {"&", "i", 0, {}},
    {"&", "iz", 0, {}},
    {"&", "i x", 0, {}},
    {"&", "ixh", 0, {"$DD"}},
    // Displacements.
    {"(&*)", "(ix+5)", 1, {"$DD", "+5"}},
    {"(&*)", "(ix)", 1, {"$DD", ""}},
    {"(&*)", "( iy - 2 )", 1, {"$FD", "- 2 "}},
    {"(&*)", "(ix+(1+2))", 1, {"$DD", "+(1+2)"}},
    {"(&*)", "(ix+')')", 1, {"$DD", "+')'"}},
    {"(&*)", "(ix+5", 0, {"$DD"}},
    {"(&*)", "(ix+5))", 0, {"$DD", "+5"}},
    // Expressions.
    {"(*)", "(5)", 1, {"5"}},
    {"(*)", "((1+2)*3)", 1, {"(1+2)*3"}},
    {"(*)", "(5)+1", 0, {"5"}},
    {"*", "(5)+1", 1, {"(5)+1"}},
    {"*", "  x + 1  ", 1, {"x + 1  "}},
    {"*", "", 1, {""}},
    {"*,*", ",", 1, {"", ""}},
    {"a,*", "a,','", 1, {"','"}},
    {"a,*", "A , 5", 1, {"5"}},
    {"*,*", "',',1", 1, {"','", "1"}},
    {"*,*", "\"a,b\" ,2", 1, {"\"a,b\" ", "2"}},
    {"*,*", "(1,2),3", 1, {"(1,2)", "3"}},
    {"*,*", "(\")\",2),3", 1, {"(\")\",2)", "3"}},
    {"*,*", "1 2 3", 0, {}},
    {"*,*", "(1,2", 0, {}},
    {"*,*", "'a,b", 0, {}},
    {"*,*", "\"a\\\",b\",c", 1, {"\"a\\\",b\"", "c"}},
    {"*,!", "3,a", 1, {"3", "7"}},
    {"*,?,(ix*)", "1 , b , ( IX+2 )", 1, {"1 ", "0", "+2 "}},
    {"*,?,(iy*)", "1,b,(ix+2)", 0, {"1", "0"}},
    // Literal letters, digits and the apostrophe, in either case.
    {"af,af'", "AF , af'", 1, {}},
    {"af,af'", "af,af", 0, {}},
    {"af,af'", "af,af' ", 1, {}},
    {"0", "0", 1, {}},
    {"1", "1+0", 0, {}},
    {"(c)", "( C )", 1, {}},
    {"nz,*", "NZ,lab", 1, {"lab"}},
    {"nz,*", "n z,lab", 1, {"lab"}},  // blanks may stand before any pattern character
    // A failed match keeps the captures made before it.
    {"?,!", "a,(bc)", 0, {"7"}},
    {"&,$", "ix,ix", 0, {"$DD"}},
    {"$,(*)", "bc,(5", 0, {"0"}},
};

TEST(Z80Pattern, Cases)
{
    Z80Context z;
    for (const PatternCase &c : PATTERN_CASES) {
        SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\" text " +
                     (c.text ? std::string("\"") + c.text + "\"" : "null"));
        char *captures[3] = {reinterpret_cast<char *>(1), nullptr, nullptr};  // cleared on entry
        EXPECT_EQ(pattern_match(z.ctx, c.pattern, c.text, captures), c.matches);
        for (size_t i = 0; i < 3; i++) {
            if (i < c.captures.size()) {
                ASSERT_NE(captures[i], nullptr) << "slot " << i;
                EXPECT_STREQ(captures[i], c.captures[i]) << "slot " << i;
            } else {
                EXPECT_EQ(captures[i], nullptr) << "slot " << i;
            }
        }
        pattern_free_captures(z.ctx, captures);
        for (char *slot : captures)
            EXPECT_EQ(slot, nullptr);
    }
}

// Walks a comma list the way the directives and macros do.
std::vector<std::string> split_list(AsmContext *ctx, const char *text)
{
    std::vector<std::string> items;
    char *captures[3];
    char *rest = nullptr;
    const char *p = text;
    while (pattern_match(ctx, "*,*", p, captures)) {
        items.push_back(captures[0]);
        asm_alloc(ctx, captures[0], 0);
        asm_alloc(ctx, rest, 0);
        rest = captures[1];
        p = rest;
    }
    pattern_free_captures(ctx, captures);
    items.push_back(p);
    asm_alloc(ctx, rest, 0);
    return items;
}

TEST(Z80Pattern, CommaLists)
{
    Z80Context z;
    struct {
        const char *text;
        std::vector<std::string> items;
    } cases[] = {
        {"1, (2,3), ',' ,4", {"1", "(2,3)", "',' ", "4"}},
        {"1,2,", {"1", "2", ""}},
        {"just one", {"just one"}},
        {"(a,b)", {"(a,b)"}},
        {"\"x,y\"", {"\"x,y\""}},
        {"a ,  b", {"a ", "b"}},
        {",", {"", ""}},
        {"f(1,g(2,3)),\"),\",'\\''", {"f(1,g(2,3))", "\"),\"", "'\\''"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_list(z.ctx, c.text), c.items);
    }
}

}  // namespace
