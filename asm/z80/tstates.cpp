// Z80 instruction timing tables (see tstates.h). The unprefixed and ED
// groups are written out; the CB, index and index-CB groups follow from
// them by the Z80's rules, worked out at compile time.
#include "asm/z80/tstates.h"

namespace {

// clang-format off
constexpr Z80Table MAIN = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4,  // 0
    8, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4,  // 1
    7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4,  // 2
    7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4,  // 3
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 4
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 5
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 6
    7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4,  // 7
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 8
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // 9
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // A
    4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4,  // B
    5, 10, 10, 10, 10, 11,  7, 11,  5, 10, 10,  0, 10, 17,  7, 11,  // C
    5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11,  // D
    5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11,  // E
    5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11,  // F
};

constexpr Z80Table ED = {
//  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 0
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 1
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 2
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 3
   12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 4
   12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  8, 14,  8,  9,  // 5
   12, 12, 15, 20,  8, 14,  8, 18, 12, 12, 15, 20,  8, 14,  8, 18,  // 6
   12, 12, 15, 20,  8, 14,  8,  8, 12, 12, 15, 20,  8, 14,  8,  8,  // 7
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 8
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // 9
   16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // A
   16, 16, 16, 16,  8,  8,  8,  8, 16, 16, 16, 16,  8,  8,  8,  8,  // B
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // C
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // D
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // E
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  // F
};
// clang-format on

// The taken paths: djnz, jr cc, ret cc, jp cc, call cc.
constexpr Z80Table make_main_taken()
{
    Z80Table t{};
    t[0x10] = 13;
    for (int op : {0x20, 0x28, 0x30, 0x38})
        t[op] = 12;
    for (int cc = 0; cc < 8; ++cc) {
        t[0xC0 + cc * 8] = 11;
        t[0xC2 + cc * 8] = 10;
        t[0xC4 + cc * 8] = 17;
    }
    return t;
}

// A repeating block instruction that goes round again takes 5 more.
constexpr Z80Table make_ed_taken()
{
    Z80Table t{};
    for (int op = 0xB0; op <= 0xBB; ++op)
        if ((op & 7) < 4)
            t[op] = 21;
    return t;
}

// Register operands take 8, (HL) 15, except bit n,(HL) 12.
constexpr Z80Table make_cb()
{
    Z80Table t{};
    for (int op = 0; op < 256; ++op)
        t[op] = (op & 7) != 6 ? 8 : (op >= 0x40 && op < 0x80) ? 12 : 15;
    return t;
}

// Whether an unprefixed opcode reads or writes (HL) in memory.
constexpr bool uses_memory_hl(int op)
{
    if (op == 0x34 || op == 0x35 || op == 0x36)
        return true;
    if (op >= 0x40 && op < 0xC0 && op != 0x76)
        return (op & 7) == 6 || (op >= 0x70 && op < 0x78);
    return false;
}

// Under DD or FD: an opcode with (HL) gets a displacement (8 more, 5 for
// ld (hl),n whose operand byte overlaps); any other opcode the 4 of the
// prefix (HL becomes IX or IY, or the prefix acts alone).
constexpr Z80Table make_index(const Z80Table &base)
{
    Z80Table t{};
    for (int op = 0; op < 256; ++op) {
        if (base[op] == 0)
            continue;
        int extra = 4;
        if (uses_memory_hl(op))
            extra = op == 0x36 ? 9 : 12;
        t[op] = static_cast<uint8_t>(base[op] + extra);
    }
    return t;
}

constexpr Z80Table make_index_cb()
{
    Z80Table t{};
    for (int op = 0; op < 256; ++op)
        t[op] = op >= 0x40 && op < 0x80 ? 20 : 23;
    return t;
}

}  // namespace

const Z80Table Z80_T_MAIN = MAIN;
const Z80Table Z80_T_MAIN_TAKEN = make_main_taken();
const Z80Table Z80_T_CB = make_cb();
const Z80Table Z80_T_ED = ED;
const Z80Table Z80_T_ED_TAKEN = make_ed_taken();
const Z80Table Z80_T_INDEX = make_index(MAIN);
const Z80Table Z80_T_INDEX_TAKEN = make_index(make_main_taken());
const Z80Table Z80_T_INDEX_CB = make_index_cb();

Z80Timing z80_timing(const unsigned char *bytes, size_t length)
{
    Z80Timing none{0, 0, 0};
    if (length == 0)
        return none;
    unsigned char op = bytes[0];
    auto one = [](int n, int t, int taken) { return Z80Timing{n, t, taken ? taken : t}; };
    if (op == 0xCB)
        return length < 2 ? none : one(2, Z80_T_CB[bytes[1]], 0);
    if (op == 0xED)
        return length < 2 ? none : one(2, Z80_T_ED[bytes[1]], Z80_T_ED_TAKEN[bytes[1]]);
    if (op != 0xDD && op != 0xFD)
        return one(1, Z80_T_MAIN[op], Z80_T_MAIN_TAKEN[op]);
    if (length < 2)
        return none;
    unsigned char next = bytes[1];
    if (next == 0xDD || next == 0xFD || next == 0xED)
        return one(1, 4, 0);  // the prefix alone
    if (next == 0xCB)
        return length < 4 ? none : one(4, Z80_T_INDEX_CB[bytes[3]], 0);
    return one(2, Z80_T_INDEX[next], Z80_T_INDEX_TAKEN[next]);
}
