// A context set up as during a pass, for calling the evaluator, matcher
// and encoder directly: one open source named "t.asm" at line 7 (so every
// message carries the prefix "t.asm:7: error: " or "t.asm:7: warning: ",
// and a note "t.asm:7: note: "),
// the identity character map, and the final pass or an earlier one.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/engine/internal.h"
#include "asm/front/front.h"
#include "asm/z80/z80.h"
#include "capture.h"

constexpr const char *Z80_ERR = "t.asm:7: error: ";
constexpr const char *Z80_WARN = "t.asm:7: warning: ";
constexpr const char *Z80_NOTE = "t.asm:7: note: ";

struct Z80Context {
    AsmOutputs outputs{};
    SourceFrame frame{};
    std::string source_name = "t.asm";
    AsmContext *ctx = nullptr;

    explicit Z80Context(bool final_pass = true)
    {
        ctx = asm_context_new(0, &outputs);
        frame.name = source_name.data();
        frame.line = 7;
        ctx->sources = &frame;
        ctx->pass = 1;
        ctx->final_pass = final_pass ? 1 : 0;
        ctx->allow_undefined = final_pass ? 0 : 1;
        ctx->listing_on = 1;
        for (int i = 0; i < 256; i++)
            ctx->charmap[i] = static_cast<unsigned char>(i);
    }
    ~Z80Context()
    {
        ctx->sources = nullptr;
        asm_context_free(ctx);
    }
    Z80Context(const Z80Context &) = delete;
    Z80Context &operator=(const Z80Context &) = delete;

    // Bytes placed in the image so far, from its lowest address.
    std::vector<unsigned char> image() const
    {
        if (!ctx->image)
            return {};
        return std::vector<unsigned char>(ctx->image,
                                          ctx->image + (ctx->image_end - ctx->image_start));
    }
};

// Stderr text of the messages raised while running f.
template <typename F>
std::string z80_capture(F &&f)
{
    capture_begin(stderr);
    f();
    return capture_end(stderr);
}

inline std::string z80_hex(const std::vector<unsigned char> &bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

// Operand texts for every mnemonic: registers, pairs, index forms,
// immediates, memory operands, conditions, odd spacing and case, and texts
// no form takes.
inline std::vector<std::string> operand_corpus()
{
    std::vector<std::string> pieces = {
        "a",       "b",   "c",     "d",    "e",      "h",    "l",    "(hl)",   "( HL )", "i",
        "r",       "ixh", "ixl",   "iyh",  "iyl",    "bc",   "de",   "hl",     "sp",     "af",
        "af'",     "ix",  "iy",    "(bc)", "(de)",   "(sp)", "(ix)", "(iy+5)", "(ix-3)", "(ix)",
        "(c)",     "(5)", "(lab)", "5",    "lab",    "$+2",  "0",    "1",      "2",      "7",
        "38h",     "nz",  "z",     "nc",   "po",     "pe",   "p",    "m",      "'a'",    "\"s\"",
        "(1+2)*3", "A",   "HL",    "IX",   "(IY+1)", "",
    };
    std::vector<std::string> texts = {"",    " ",    ",",     "a,",    ",a",       "a,b,c",   "(hl",
                                      "hl)", "ix+1", "a , b", " a,b ", "(ix+1),5", "(iy-2),a"};
    for (const std::string &x : pieces) {
        texts.push_back(x);
        for (const std::string &y : pieces)
            texts.push_back(x + "," + y);
    }
    for (const char *x : {"3", "7", "0"})
        for (const char *y : {"(ix+1)", "(iy)", "a", "(hl)"})
            for (const char *z : {"a", "b", "l"})
                texts.push_back(std::string(x) + "," + y + "," + z);
    return texts;
}
