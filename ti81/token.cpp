// The TI-81 token and glyph tables and the functions that look texts up in
// them and write display bytes in the screen, text and html renderings.
// Every code that has an entry is a valid program code; the other codes are
// shown with a hexadecimal fallback text and the keystrokes "INVALID".
#include "ti81/token.h"

#include <array>
#include <string>

#include "ti81/prg.h"

namespace {

// Pairs a token code with its three texts. The lookup table, the first-byte index and the
// keystroke flags are all derived from these rows during compilation, so a changed row reaches
// them without a second edit. Row order matters too: for texts of equal length the index keeps the
// candidates in row order.
struct TokenRow {
    unsigned char code;
    TokenEntry entry;
};

// The 214 codes that have an entry, in code order: ascii81p text, display
// text (glyph codes written as \x escapes), keystrokes.
constexpr TokenRow token_rows[] = {
    {0x07, {"Prgm", "Prgm", "PRGM ← 1 ← DEL"}},
    {0x10, {"0", "0", "0"}},
    {0x11, {"1", "1", "1"}},
    {0x12, {"2", "2", "2"}},
    {0x13, {"3", "3", "3"}},
    {0x14, {"4", "4", "4"}},
    {0x15, {"5", "5", "5"}},
    {0x16, {"6", "6", "6"}},
    {0x17, {"7", "7", "7"}},
    {0x18, {"8", "8", "8"}},
    {0x19, {"9", "9", "9"}},
    {0x1A, {".", ".", "."}},
    {0x1B, {"e", "\x81", "EE"}},
    {0x1C, {"->", "\x82", "STO▸"}},
    {0x1D, {")", ")", ")"}},
    {0x1E, {",", ",", "ALPHA ."}},
    {0x1F, {"(", "(", "("}},
    {0x20, {"=", "=", "2nd MATH 1"}},
    {0x21, {"<>", "\x83", "2nd MATH 2"}},
    {0x22, {"<", "<", "2nd MATH 5"}},
    {0x23, {"<=", "\x84", "2nd MATH 6"}},
    {0x24, {">", ">", "2nd MATH 3"}},
    {0x25, {">=", "\x85", "2nd MATH 4"}},
    {0x26, {"+", "+", "+"}},
    {0x27, {"-", "-", "-"}},
    {0x28, {"*", "*", "×"}},
    {0x29, {"/", "/", "÷"}},
    {0x2A, {" nCr ", " nCr ", "MATH ← 3"}},
    {0x2B, {" nPr ", " nPr ", "MATH ← 2"}},
    {0x2C, {"\"", "\"", "ALPHA +"}},
    {0x2D, {"IPart ", "IPart ", "MATH → 2"}},
    {0x2E, {"Int ", "Int ", "MATH → 4"}},
    {0x2F, {"FPart ", "FPart ", "MATH → 3"}},
    {0x30, {"(-)", "\x86", "(-)"}},
    {0x31, {"abs ", "abs ", "2nd x⁻¹"}},
    {0x32, {"\\SquareRoot\\", "\x87", "2nd x²"}},
    {0x33, {"\\CubeRoot\\", "\x88\x87", "MATH 4"}},
    {0x34, {"ln ", "ln ", "LN"}},
    {0x35, {"e^", "e^", "2nd LN"}},
    {0x36, {"log ", "log ", "LOG"}},
    {0x37, {"\\10^\\", "\x89^", "2nd LOG"}},
    {0x38, {"sin ", "sin ", "SIN"}},
    {0x39, {"sin^-1 ", "sin\x8A ", "2nd SIN"}},
    {0x3A, {"cos ", "cos ", "COS"}},
    {0x3B, {"cos^-1 ", "cos\x8A ", "2nd COS"}},
    {0x3C, {"tan ", "tan ", "TAN"}},
    {0x3D, {"tan^-1 ", "tan\x8A ", "2nd TAN"}},
    {0x3E, {"sinh ", "sinh ", "MATH → → 1"}},
    {0x3F, {"sinh^-1 ", "sinh\x8A ", "MATH → → 4"}},
    {0x40, {"cosh ", "cosh ", "MATH → → 2"}},
    {0x41, {"cosh^-1 ", "cosh\x8A ", "MATH → → 5"}},
    {0x42, {"tanh ", "tanh ", "MATH → → 3"}},
    {0x43, {"tanh^-1 ", "tanh\x8A ", "MATH → → 6"}},
    {0x44, {"det", "det", "MATRX 5"}},
    {0x45, {"?", "?", "ALPHA (-)"}},
    {0x46, {"^", "^", "^"}},
    {0x47, {"\\^-1\\", "\x8A", "x⁻¹"}},
    {0x48, {"\\^2\\", "\x8B", "x²"}},
    {0x49, {"t", "\x8C", "MATRX 6"}},
    {0x4A, {"\\^3\\", "\x88", "MATH 3"}},
    {0x4B, {"!", "!", "MATH 5"}},
    {0x4C, {"\\radian\\", "\x8D", "MATH 7"}},
    {0x4D, {"\\degree\\", "\x8E", "MATH 6"}},
    {0x4E, {"Round(", "Round(", "MATH → 1"}},
    {0x4F, {"\\R>P(\\", "R\x8FP(", "MATH 1"}},
    {0x50, {"\\P>R(\\", "P\x8FR(", "MATH 2"}},
    {0x51, {"RowSwap(", "RowSwap(", "MATRX 1"}},
    {0x52, {"Row+(", "Row+(", "MATRX 2"}},
    {0x53, {"*Row(", "*Row(", "MATRX 3"}},
    {0x54, {"*Row+(", "*Row+(", "MATRX 4"}},
    {0x55, {"NDeriv(", "NDeriv(", "MATH 8"}},
    {0x56, {" ", "\x90", "ALPHA 0"}},
    {0x57, {"Ans", "Ans", "2nd (-)"}},
    {0x58, {"Rand", "Rand", "MATH ← 1"}},
    {0x59, {"A", "A", "ALPHA MATH"}},
    {0x5A, {"B", "B", "ALPHA MATRX"}},
    {0x5B, {"C", "C", "ALPHA PRGM"}},
    {0x5C, {"D", "D", "ALPHA x⁻¹"}},
    {0x5D, {"E", "E", "ALPHA SIN"}},
    {0x5E, {"F", "F", "ALPHA COS"}},
    {0x5F, {"G", "G", "ALPHA TAN"}},
    {0x60, {"H", "H", "ALPHA ^"}},
    {0x61, {"I", "I", "ALPHA x²"}},
    {0x62, {"J", "J", "ALPHA EE"}},
    {0x63, {"K", "K", "ALPHA ("}},
    {0x64, {"L", "L", "ALPHA )"}},
    {0x65, {"M", "M", "ALPHA ÷"}},
    {0x66, {"N", "N", "ALPHA LOG"}},
    {0x67, {"O", "O", "ALPHA 7"}},
    {0x68, {"P", "P", "ALPHA 8"}},
    {0x69, {"Q", "Q", "ALPHA 9"}},
    {0x6A, {"R", "R", "ALPHA ×"}},
    {0x6B, {"S", "S", "ALPHA LN"}},
    {0x6C, {"T", "T", "ALPHA 4"}},
    {0x6D, {"U", "U", "ALPHA 5"}},
    {0x6E, {"V", "V", "ALPHA 6"}},
    {0x6F, {"W", "W", "ALPHA -"}},
    {0x70, {"X", "X", "ALPHA STO▸"}},
    {0x71, {"Y", "Y", "ALPHA 1"}},
    {0x72, {"Z", "Z", "ALPHA 2"}},
    {0x73, {"\\Theta\\", "\x91", "ALPHA 3"}},
    {0x74, {"Arow", "Arow", "VARS ← ← 1"}},
    {0x75, {"Acol", "Acol", "VARS ← ← 2"}},
    {0x76, {"Brow", "Brow", "VARS ← ← 3"}},
    {0x77, {"Bcol", "Bcol", "VARS ← ← 4"}},
    {0x78, {"Crow", "Crow", "VARS ← ← 5"}},
    {0x79, {"Ccol", "Ccol", "VARS ← ← 6"}},
    {0x7A, {"Tmin", "Tmin", "VARS ← 8"}},
    {0x7B, {"Tmax", "Tmax", "VARS ← 9"}},
    {0x7C, {"Tstep", "Tstep", "VARS ← 0"}},
    {0x7D, {"Xmin", "Xmin", "VARS ← 1"}},
    {0x7E, {"Xmax", "Xmax", "VARS ← 2"}},
    {0x7F, {"Xscl", "Xscl", "VARS ← 3"}},
    {0x80, {"Ymin", "Ymin", "VARS ← 4"}},
    {0x81, {"Ymax", "Ymax", "VARS ← 5"}},
    {0x82, {"Yscl", "Yscl", "VARS ← 6"}},
    {0x83, {"Xres", "Xres", "VARS ← 7"}},
    {0x84, {"{x}(", "{x}(", "2nd 0"}},
    {0x85, {"{y}(", "{y}(", "2nd ."}},
    {0x86, {"[A]", "[A]", "2nd 1"}},
    {0x87, {"[B]", "[B]", "2nd 2"}},
    {0x88, {"[C]", "[C]", "2nd 3"}},
    {0x89, {"\\Sigma-x\\", "\x92x", "VARS → 1"}},
    {0x8A, {"\\Sigma-x^2\\", "\x92x\x8B", "VARS → 2"}},
    {0x8B, {"\\Sigma-xy\\", "\x92xy", "VARS → 5"}},
    {0x8C, {"\\Sigma-y\\", "\x92y", "VARS → 3"}},
    {0x8D, {"\\Sigma-y^2\\", "\x92y\x8B", "VARS → 4"}},
    {0x8E, {"n", "n", "VARS 1"}},
    {0x8F, {"\\x-bar\\", "\x93", "VARS 2"}},
    {0x90, {"\\sx\\", "\x94x", "VARS 4"}},
    {0x91, {"Sx", "Sx", "VARS 3"}},
    {0x92, {"\\y-bar\\", "\x95", "VARS 5"}},
    {0x93, {"\\sy\\", "\x94y", "VARS 7"}},
    {0x94, {"Sy", "Sy", "VARS 6"}},
    {0x95, {"b", "b", "VARS → → 2"}},
    {0x96, {"a", "a", "VARS → → 1"}},
    {0x97, {"r", "r", "VARS → → 3"}},
    {0x98, {"Dim{x}", "Dim{x}", "VARS ← ← 7"}},
    {0x99, {"\\pi\\", "\x96", "2nd ^"}},
    {0x9A, {"1-Var", "1-Var", "2nd MATRX 1"}},
    {0x9B, {"LinReg", "LinReg", "2nd MATRX 2"}},
    {0x9C, {"ExpReg", "ExpReg", "2nd MATRX 4"}},
    {0x9D, {"LnReg", "LnReg", "2nd MATRX 3"}},
    {0x9E, {"PwrReg", "PwrReg", "2nd MATRX 5"}},
    {0x9F, {"xSort", "xSort", "2nd MATRX ← 3"}},
    {0xA0, {"ySort", "ySort", "2nd MATRX ← 4"}},
    {0xA1, {"ClrStat", "ClrStat", "2nd MATRX ← 2"}},
    {0xA3, {"Hist", "Hist", "2nd MATRX → 1"}},
    {0xA4, {"xyLine", "xyLine", "2nd MATRX → 3"}},
    {0xA5, {"Scatter", "Scatter", "2nd MATRX → 2"}},
    {0xA6, {"Rad", "Rad", "MODE 6"}},
    {0xA7, {"Deg", "Deg", "MODE 7"}},
    {0xA8, {"Norm", "Norm", "MODE 1"}},
    {0xA9, {"Sci", "Sci", "MODE 2"}},
    {0xAA, {"Eng", "Eng", "MODE 3"}},
    {0xAB, {"Float", "Float", "MODE 5"}},
    {0xAC, {"Fix ", "Fix ", "MODE 4"}},
    {0xAD, {"Function", "Function", "MODE → 1"}},
    {0xAE, {"Param", "Param", "MODE → 2"}},
    {0xAF, {"Connected", "Connected", "MODE → 3"}},
    {0xB0, {"Dot", "Dot", "MODE → 4"}},
    {0xB1, {"Sequence", "Sequence", "MODE → 5"}},
    {0xB2, {"Simul", "Simul", "MODE → 6"}},
    {0xB3, {"Grid Off", "Grid Off", "MODE → 7"}},
    {0xB4, {"Grid On", "Grid On", "MODE → 8"}},
    {0xB5, {"Rect", "Rect", "MODE → 9"}},
    {0xB6, {"Polar", "Polar", "MODE → 0"}},
    {0xB7, {"Disp ", "Disp ", "PRGM → 1"}},
    {0xB8, {"Input ", "Input ", "PRGM → 2"}},
    {0xB9, {"Pause", "Pause", "PRGM 6"}},
    {0xBA, {"End", "End", "PRGM 7"}},
    {0xBB, {"Stop", "Stop", "PRGM 8"}},
    {0xBC, {"Lbl ", "Lbl ", "PRGM 1"}},
    {0xBD, {"Goto ", "Goto ", "PRGM 2"}},
    {0xBE, {"If ", "If ", "PRGM 3"}},
    {0xBF, {"IS>(", "IS>(", "PRGM 4"}},
    {0xC0, {"DS<(", "DS<(", "PRGM 5"}},
    {0xC1, {"Y1", "Y\x97", "2nd VARS 1"}},
    {0xC2, {"Y2", "Y\x98", "2nd VARS 2"}},
    {0xC3, {"Y3", "Y\x99", "2nd VARS 3"}},
    {0xC4, {"Y4", "Y\x9A", "2nd VARS 4"}},
    {0xC5, {"X1t", "X\x97\x9B", "2nd VARS 5"}},
    {0xC6, {"Y1t", "Y\x97\x9B", "2nd VARS 6"}},
    {0xC7, {"X2t", "X\x98\x9B", "2nd VARS 7"}},
    {0xC8, {"Y2t", "Y\x98\x9B", "2nd VARS 8"}},
    {0xC9, {"X3t", "X\x99\x9B", "2nd VARS 9"}},
    {0xCA, {"Y3t", "Y\x99\x9B", "2nd VARS 0"}},
    {0xCB, {"All-On", "All-On", "2nd VARS → 1"}},
    {0xCC, {"Y1-On", "Y\x97-On", "2nd VARS → 2"}},
    {0xCD, {"Y2-On", "Y\x98-On", "2nd VARS → 3"}},
    {0xCE, {"Y3-On", "Y\x99-On", "2nd VARS → 4"}},
    {0xCF, {"Y4-On", "Y\x9A-On", "2nd VARS → 5"}},
    {0xD0, {"X1t-On", "X\x97\x9B-On", "2nd VARS → 6"}},
    {0xD1, {"X2t-On", "X\x98\x9B-On", "2nd VARS → 7"}},
    {0xD2, {"X3t-On", "X\x99\x9B-On", "2nd VARS → 8"}},
    {0xD3, {"All-Off", "All-Off", "2nd VARS ← 1"}},
    {0xD4, {"Y1-Off", "Y\x97-Off", "2nd VARS ← 2"}},
    {0xD5, {"Y2-Off", "Y\x98-Off", "2nd VARS ← 3"}},
    {0xD6, {"Y3-Off", "Y\x99-Off", "2nd VARS ← 4"}},
    {0xD7, {"Y4-Off", "Y\x9A-Off", "2nd VARS ← 5"}},
    {0xD8, {"X1t-Off", "X\x97\x9B-Off", "2nd VARS ← 6"}},
    {0xD9, {"X2t-Off", "X\x98\x9B-Off", "2nd VARS ← 7"}},
    {0xDA, {"X3t-Off", "X\x99\x9B-Off", "2nd VARS ← 8"}},
    {0xDB, {"Line(", "Line(", "2nd PRGM 2"}},
    {0xDC, {"PT-On(", "PT-On(", "2nd PRGM 3"}},
    {0xDD, {"PT-Off(", "PT-Off(", "2nd PRGM 4"}},
    {0xDE, {"PT-Chg(", "PT-Chg(", "2nd PRGM 5"}},
    {0xDF, {"DrawF ", "DrawF ", "2nd PRGM 6"}},
    {0xE0, {"Shade(", "Shade(", "2nd PRGM 7"}},
    {0xE1, {"ClrDraw", "ClrDraw", "2nd PRGM 1"}},
    {0xE2, {"ClrHome", "ClrHome", "PRGM → 5"}},
    {0xE3, {"DispHome", "DispHome", "PRGM → 3"}},
    {0xE4, {"DispGraph", "DispGraph", "PRGM → 4"}},
    {0xEC, {"\n", "\n", "ENTER"}},
};

// Spreads the rows over an array indexed by code, so that a lookup is one access instead of a
// search. If two rows had the same code, the later one would replace the earlier one here.
constexpr std::array<TokenEntry, 256> make_token_table()
{
    // The empty braces matter: a code that gets no row keeps null pointers, and token_has_entry
    // recognises a code without entry by its null display text. A row must therefore have a
    // display text, even where it equals the ascii81p text.
    std::array<TokenEntry, 256> table{};
    for (const TokenRow &row : token_rows)
        table[row.code] = row.entry;
    return table;
}

}  // namespace

// Has 256 elements, one for each value of an unsigned char, so the lookups below index it with a
// code without a range check. It must stand before the tables that read it while they are
// compiled: the first-byte index and the keystroke flags.
constexpr std::array<TokenEntry, 256> token_table = make_token_table();

// 27 glyphs, 81h to 9Bh, and a closing row with code 0 that ends the search in glyph_text. A new
// glyph needs the array size raised and its row placed before the closing one; code 0 itself can't
// be a glyph. The texts may differ by family: 8Ah is a bare raised 1 on the screen but has its
// minus sign in the other two.
constexpr GlyphEntry glyph_table[28] = {
    {0x81, "ε", "ε", "<small>E</small>"},
    {0x82, "→", "→", "→"},
    {0x83, "≠", "≠", "≠"},
    {0x84, "≤", "≤", "≤"},
    {0x85, "≥", "≥", "≥"},
    {0x86, "⁻", "⁻", "⁻"},
    {0x87, "√", "√", "√"},
    {0x88, "³", "³", "<sup>3</sup>"},
    {0x89, "⏨", "₁₀", "<small>10</small>"},
    {0x8A, "¹", "⁻¹", "<sup>-1</sup>"},
    {0x8B, "²", "²", "<sup>2</sup>"},
    {0x8C, "⸆", "⸆", "<sup>T</sup>"},
    {0x8D, "ʳ", "ʳ", "<sup>r</sup>"},
    {0x8E, "°", "°", "°"},
    {0x8F, "▸", "▸", "▸"},
    {0x90, "␣", "␣", "&nbsp;"},
    {0x91, "θ", "θ", "θ"},
    {0x92, "Σ", "Σ", "Σ"},
    {0x93, "x̄", "x̄", "x̄"},
    {0x94, "σ", "σ", "σ"},
    {0x95, "ȳ", "ȳ", "ȳ"},
    {0x96, "π", "π", "π"},
    {0x97, "₁", "₁", "<sub>1</sub>"},
    {0x98, "₂", "₂", "<sub>2</sub>"},
    {0x99, "₃", "₃", "<sub>3</sub>"},
    {0x9A, "₄", "₄", "<sub>4</sub>"},
    {0x9B, "┬", "┬", "<sub>T</sub>"},
    {0, nullptr, nullptr, nullptr},
};

// Everything below is worked out from the tables above while compiling.
namespace {

// Counts bytes up to the closing 0, not characters: in UTF-8 the arrow of glyph 82h counts as 3.
// Matching and writing both work in bytes, so this is the length they need. It is written out as a
// loop so that it can run in constant expressions.
constexpr size_t text_length(const char *text)
{
    size_t n = 0;
    while (text[n] != '\0')
        n++;
    return n;
}

// A text shorter than the prefix is refused at its closing 0, which differs from the prefix
// character there, so nothing is read beyond its end. Neither argument may be null; make_key_flags
// tests for that first.
constexpr bool starts_with(const char *text, const char *prefix)
{
    for (; *prefix; text++, prefix++)
        if (*text != *prefix)
            return false;
    return true;
}

// The text shown for a code without entry: " #XX# ", its code in two
// upper-case hexadecimal digits.
struct FallbackTexts {
    // Six characters and two zeros for each code. The texts live in static storage, so the lookup
    // functions can hand out pointers to them that stay usable and are not to be freed.
    char of[256][8];
};

constexpr FallbackTexts make_fallback_texts()
{
    constexpr char HEX[] = "0123456789ABCDEF";
    FallbackTexts f{};
    for (int c = 0; c < 256; ++c) {
        // The upper four bits choose the first digit and the lower four the second. For A2h, which
        // has no entry, that is 10 and 2, giving " #A2# ".
        const char text[8] = {' ', '#', HEX[c >> 4], HEX[c & 0x0F], '#', ' ', '\0', '\0'};
        for (int i = 0; i < 8; ++i)
            f.of[c][i] = text[i];
    }
    return f;
}

constexpr FallbackTexts fallback_texts = make_fallback_texts();

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The escape "\xHH\" of every code, which the exact spelling writes for a
// code without entry and for the line end.
struct Escapes {
    // One byte more than the escape, for the closing 0 that makes each one usable as a C string.
    char of[256][TOKEN_ESCAPE_SIZE + 1];
};

constexpr Escapes make_escapes()
{
    Escapes t{};
    for (int c = 0; c < 256; ++c) {
        // The initialiser is five characters and a 0, so TOKEN_ESCAPE_SIZE can't be less than 5.
        // For the line end, ECh, the digits are 14 and 12, which spell E and C. read_mark is the
        // inverse and has to change together with this form.
        const char escape[TOKEN_ESCAPE_SIZE + 1] = {
            '\\', 'x', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 0x0F], '\\', '\0'};
        // Runs up to and including TOKEN_ESCAPE_SIZE, so that the closing 0 is copied as well.
        for (size_t i = 0; i <= TOKEN_ESCAPE_SIZE; ++i)
            t.of[c][i] = escape[i];
    }
    return t;
}

// The codes whose ascii81p text begins with each byte, the longest texts
// first: the candidates of a match at a place.
constexpr size_t MOST_PER_BYTE = 32;
// In a row of codes the first count entries are in use and the rest are 0, which is not a
// candidate, so a loop over a row must stop at the count. The fullest row is that of the
// backslash, with 21 codes.
struct FirstBytes {
    unsigned char codes[256][MOST_PER_BYTE];
    size_t count[256];
};

// Sorting by falling length here is what lets token_read_exact take the first match as the longest
// one, without comparing lengths at run time.
constexpr FirstBytes make_first_bytes()
{
    FirstBytes f{};
    for (const TokenRow &row : token_rows) {
        // The line end is left out, so a newline in a text is not read as a token. Its exact
        // spelling is the escape, which read_mark handles.
        if (row.code == PRG_END_OF_LINE)
            continue;
        auto first = static_cast<unsigned char>(row.entry.ascii81p[0]);
        size_t n = text_length(row.entry.ascii81p);
        // Opens a slot at the end of the row and takes its index; the loop below then moves
        // shorter texts up by one to make room. For the letter e, code 1Bh ("e", 1 byte) comes
        // first into slot 0. Then 35h ("e^", 2 bytes) starts at slot 1, pushes 1Bh there and
        // settles in slot 0.
        size_t at = f.count[first]++;
        // Insertion in order of falling length (stable for equal lengths).
        while (at > 0 && text_length(token_table[f.codes[first][at - 1]].ascii81p) < n) {
            f.codes[first][at] = f.codes[first][at - 1];
            --at;
        }
        f.codes[first][at] = row.code;
    }
    return f;
}

constexpr FirstBytes first_bytes = make_first_bytes();
constexpr Escapes escapes = make_escapes();

// Stops the build when new rows give one first byte more candidates than its row can hold;
// MOST_PER_BYTE then has to grow. Exactly 32 still fits.
static_assert([] {
    for (size_t n : first_bytes.count)
        if (n > MOST_PER_BYTE)
            return false;
    return true;
}());

// Takes either case, although make_escapes writes upper-case digits, so escapes typed by hand in
// lower case are read too. The result -1 marks a character that is no hexadecimal digit, which is
// why callers test for >= 0 before using the value.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The break or an escape at the start of text; a reading of length 0 when
// neither stands there.
TokenReading read_mark(const char *text, size_t length)
{
    // The length is tested before any character is looked at, here and for the escape, so the text
    // needs no closing 0. The two marks can't be confused, since their second characters differ.
    if (length >= TOKEN_BREAK_SIZE && text[0] == '\\' && text[1] == '\\')
        return TokenReading{TOKEN_BREAK_SIZE, 0, true};
    // All five characters must fit. The token text "\x-bar\" also begins with a backslash and an
    // x, but its "-" is no hexadecimal digit, so it falls through and is left to the table.
    if (length >= TOKEN_ESCAPE_SIZE && text[0] == '\\' && text[1] == 'x' &&
        hex_value(text[2]) >= 0 && hex_value(text[3]) >= 0 && text[4] == '\\')
        return TokenReading{
            // The first digit counts 16 and the second 1: digits 4 and 1 give 65, which is 41h.
            // The code need not lack an entry, so an escape can also spell a token that has a text
            // of its own.
            TOKEN_ESCAPE_SIZE,
            static_cast<unsigned char>(hex_value(text[2]) * 16 + hex_value(text[3])), false};
    return TokenReading{0, 0, false};
}

// The html escapes of plain display bytes.
struct HtmlEscape {
    unsigned char byte;
    const char *text;
};
// These apply to the html family alone. A space becomes a no-break space because a browser would
// otherwise merge a run of spaces into one, and the hyphen becomes the real minus sign, U+2212.
constexpr HtmlEscape html_escapes[] = {
    {' ', "&nbsp;"}, {'"', "&quot;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'-', "\u2212"},
};

// Every byte as a text of its own, for the bytes that are rendered as
// themselves.
struct SingleBytes {
    // The byte and a closing 0, which the empty braces in make_single_bytes supply. The renderings
    // keep pointers into this table, so it has to be a static object defined before them.
    char of[256][2];
};

constexpr SingleBytes make_single_bytes()
{
    SingleBytes s{};
    for (int b = 0; b < 256; ++b)
        s.of[b][0] = static_cast<char>(b);
    return s;
}

constexpr SingleBytes single_bytes = make_single_bytes();

// The rendering of every byte in every family: the glyph's text, else in
// the html family the escape, else the byte itself.
struct Renderings {
    // Indexed first by family, then by byte. The GlyphFamily values serve directly as the first
    // index, so the three of them must stay within 0 to 2, with GLYPH_SCREEN the lowest and
    // GLYPH_HTML the highest, as the loop in make_renderings runs between them.
    DisplayRendering of[3][256];
};

// Null means that the byte is shown as itself. The glyph table is searched first, so a byte listed
// both there and among the html escapes would take its glyph's text.
constexpr const char *glyph_text(unsigned char byte, int family)
{
    for (const GlyphEntry *glyph = glyph_table; glyph->code != 0; glyph++)
        if (glyph->code == byte)
            return family == GLYPH_SCREEN ? glyph->screen
                   : family == GLYPH_TEXT ? glyph->text
                                          : glyph->html;
    if (family == GLYPH_HTML)
        for (const HtmlEscape &escape : html_escapes)
            if (escape.byte == byte)
                return escape.text;
    return nullptr;
}

constexpr Renderings make_renderings()
{
    Renderings r{};
    for (int family = GLYPH_SCREEN; family <= GLYPH_HTML; ++family) {
        for (int b = 0; b < 256; ++b) {
            const char *text = glyph_text(static_cast<unsigned char>(b), family);
            // A byte shown as itself gets the fixed length 1, not a measured one: byte 0 would
            // measure as length 0 and vanish from the output.
            r.of[family][b] = text ? DisplayRendering{text, text_length(text)}
                                   : DisplayRendering{single_bytes.of[b], 1};
        }
    }
    return r;
}

constexpr Renderings renderings = make_renderings();

// The keystroke tests of every code.
struct KeyFlags {
    bool alpha[256];
    bool second[256];
};

constexpr KeyFlags make_key_flags()
{
    KeyFlags f{};
    for (int c = 0; c < 256; ++c) {
        // Null for a code without entry, so the test in front of starts_with is needed, and such a
        // code gets false for both flags. For 20h, "2nd MATH 1", the second flag is set; for 1Bh,
        // "EE", neither is.
        const char *keys = token_table[c].keys;
        f.alpha[c] = keys && starts_with(keys, TOKEN_ALPHA_PREFIX);
        f.second[c] = keys && starts_with(keys, "2nd ");
    }
    return f;
}

constexpr KeyFlags key_flags = make_key_flags();

}  // namespace

bool token_has_entry(unsigned char code) { return token_table[code].display != nullptr; }

// The result holds display bytes, in which 81h to 9Bh are glyph codes, not characters of an
// encoding. They have to pass through put_display_byte or token_display_rendering to become
// readable.
const char *token_display_text(unsigned char code)
{
    if (token_has_entry(code))
        return token_table[code].display;
    return fallback_texts.of[code];
}

// Gives a real newline for the line end, where token_exact_text gives an escape. The fallback text
// of a code without entry is meant for showing: the readers below know the backslash escape, not
// this form.
const char *token_ascii81p_text(unsigned char code)
{
    if (token_has_entry(code))
        return token_table[code].ascii81p;
    return fallback_texts.of[code];
}

const char *token_keys_text(unsigned char code)
{
    if (token_has_entry(code))
        return token_table[code].keys;
    return TOKEN_INVALID_KEYS;
}

bool token_is_alpha(unsigned char code) { return key_flags.alpha[code]; }

bool token_keys_begin_with_second(unsigned char code) { return key_flags.second[code]; }

const DisplayRendering &token_display_rendering(unsigned char byte, GlyphFamily family)
{
    return renderings.of[family][byte];
}

// Writes by the stored length, so a glyph goes out with its full run of bytes and byte 0 is
// written like any other.
void put_display_byte(FILE *out, unsigned char byte, GlyphFamily family)
{
    const DisplayRendering &r = token_display_rendering(byte, family);
    std::fwrite(r.text, 1, r.length, out);
}

// Finds the longest token text at the start of the input, without regard to breaks and escapes.
// For "Y1-On" the match grows from "Y" (1) over "Y1" (2) to "Y1-On" (5), so the result is 5 with
// code CCh. When nothing matches it returns 0 and leaves *code untouched.
size_t token_match_ascii81p(const char *text, size_t length, unsigned char *code)
{
    size_t best = 0;
    for (const TokenRow &row : token_rows) {
        if (row.code == PRG_END_OF_LINE)
            continue;
        size_t n = text_length(row.entry.ascii81p);
        // The length is checked before the comparison, so no bytes beyond the given length are
        // read.
        if (n > best && n <= length &&
            std::char_traits<char>::compare(text, row.entry.ascii81p, n) == 0) {
            best = n;
            *code = row.code;
        }
    }
    return best;
}

// Spells a code so that token_read_exact can read it back. The line end is escaped although it has
// an entry, because the index of first bytes leaves it out and a plain newline would not be read.
const char *token_exact_text(unsigned char code)
{
    if (token_has_entry(code) && code != PRG_END_OF_LINE)
        return token_table[code].ascii81p;
    return escapes.of[code];
}

// Lists the ways to read the start of the text: a mark first, then the matching token texts from
// longest to shortest. "1-Var" gives two readings, 9Ah with length 5 and 11h with length 1. The
// result is the number stored, at most TOKEN_MOST_READINGS, and 0 for an empty text or one that
// nothing matches.
size_t token_readings(const char *text, size_t length, TokenReading out[TOKEN_MOST_READINGS])
{
    if (length == 0)
        return 0;
    size_t count = 0;
    TokenReading mark = read_mark(text, length);
    if (mark.length > 0)
        out[count++] = mark;
    // The cast keeps bytes from 80h up from becoming negative indexes where char is signed.
    auto first = static_cast<unsigned char>(text[0]);
    for (size_t i = 0; i < first_bytes.count[first] && count < TOKEN_MOST_READINGS; ++i) {
        unsigned char code = first_bytes.codes[first][i];
        const char *spelled = token_table[code].ascii81p;
        size_t n = text_length(spelled);
        if (n <= length && std::char_traits<char>::compare(text, spelled, n) == 0)
            out[count++] = TokenReading{n, code, false};
    }
    return count;
}

// Takes the first reading, which the order in token_readings makes the mark or else the longest
// text. A length of 0 tells the caller that nothing could be read; a loop that advances by the
// length must stop on it.
TokenReading token_read_exact(const char *text, size_t length)
{
    TokenReading all[TOKEN_MOST_READINGS];
    return token_readings(text, length, all) > 0 ? all[0] : TokenReading{0, 0, false};
}

// Entry i of the result tells whether a break belongs between token i and the next. The codes 1Bh
// and 46h, "e" and "^", would join to "e^" and be read as 35h with length 2 instead of 1, so the
// first entry is true and the second false.
std::vector<bool> token_exact_breaks(const unsigned char *codes, size_t count)
{
    // From the last token back: a token needs a break when what is read at
    // its place, with the text after it as it will be written, is not the
    // token itself. The longest text is a few bytes, so a short piece of
    // what follows is enough.
    constexpr size_t LOOKAHEAD = 32;
    std::vector<bool> breaks(count, false);
    std::string after;
    // The test comes before the decrement, so the unsigned index runs from count - 1 down to 0 and
    // a count of 0 skips the loop. Going backwards is needed because a token's reading depends on
    // the text after it, breaks included.
    for (size_t i = count; i-- > 0;) {
        const char *spelled = token_exact_text(codes[i]);
        std::string here = spelled;
        size_t own = here.size();
        here += after;
        TokenReading read = token_read_exact(here.data(), here.size());
        if (read.length != own || read.is_break || read.code != codes[i]) {
            breaks[i] = true;
            // The break goes into the text as well as into the result, so the token before this
            // one is tested against what will really be written.
            here.insert(own, TOKEN_BREAK);
        }
        // Cutting the text keeps the work for each token bounded however long the program is. The
        // longest token text, "\SquareRoot\", has 12 bytes, well under 32; a much longer token
        // text would require a larger LOOKAHEAD.
        if (here.size() > LOOKAHEAD)
            here.resize(LOOKAHEAD);
        after = here;
    }
    return breaks;
}
