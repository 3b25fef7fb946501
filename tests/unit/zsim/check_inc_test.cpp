// check.inc, the macros a test file checks with, holds to zsim's own codes
// (run.h, cpu.h): every macro assembles to the trap, the kind of check and
// the data that the simulator reads, the flag constants are the bits of F,
// and every macro and constant of the file is one of those checked here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_system.h"
#include "zsim/load.h"
#include "zsim/run.h"

namespace {

namespace fs = std::filesystem;

// Both the search for definitions and the assembler's include path use this directory, so they
// look at the same check.inc.
const fs::path CHECK_DIR = fs::path(TEST_SOURCE_DIR) / ".." / "zsim";

// A register's code is its index in the simulator's own name table, so the expected bytes follow
// that table if its order changes. An unknown name fails the test, and the 0 only lets the list be
// finished.
int code_of(const char *const *names, size_t count, const std::string &name)
{
    for (size_t i = 0; i < count; ++i)
        if (name == names[i])
            return static_cast<int>(i);
    ADD_FAILURE() << name << " is not a register of zsim's checks";
    return 0;
}

// Takes the letters as running from bit 7 downwards, so a letter's index is its distance from the
// top bit: index 1 gives 0x80 >> 1, which is 0x40.
uint8_t flag_bit(char letter)
{
    const char *at = std::strchr(RUN_FLAG_LETTERS, letter);
    EXPECT_NE(at, nullptr) << letter;
    return static_cast<uint8_t>(0x80 >> (at - RUN_FLAG_LETTERS));
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The call must begin with the macro's name, followed by a space or nothing, because the last test
// cuts the name out of it there.
struct MacroCall {
    std::string call;            // as a test file writes it
    std::vector<uint8_t> bytes;  // what zsim reads at the trap
};

// Puts the two trap bytes and the kind in front of the data. The vector is taken by value, so the
// insertion touches no caller's copy.
std::vector<uint8_t> trap(int kind, std::vector<uint8_t> data)
{
    data.insert(data.begin(), {CPU_TRAP_PREFIX, CPU_TRAP_OPCODE, static_cast<uint8_t>(kind)});
    return data;
}

// Every macro of check.inc, called once, with what it must assemble to.
std::vector<MacroCall> macro_calls()
{
    std::vector<MacroCall> calls;
    for (std::string reg : {"B", "C", "D", "E", "H", "L", "F", "A"}) {
        int code = code_of(RUN_REG8_NAMES, std::size(RUN_REG8_NAMES), reg);
        calls.push_back({"check_" + lower(reg) + " 5Ah",
                         trap(RUN_CHECK_REG8, {static_cast<uint8_t>(code), 0x5A})});
    }
    // A 16-bit value goes out low byte first, as the Z80 stores words: 1234h becomes 34h, 12h
    // after the register's code.
    for (std::string reg : {"BC", "DE", "HL", "SP", "AF", "IX", "IY"}) {
        int code = code_of(RUN_REG16_NAMES, std::size(RUN_REG16_NAMES), reg);
        calls.push_back({"check_" + lower(reg) + " 1234h",
                         trap(RUN_CHECK_REG16, {static_cast<uint8_t>(code), 0x34, 0x12})});
    }
    // The first byte selects the flags to look at and the second gives their wanted values. Here
    // 41h selects Z and C, and 40h asks for Z set and C clear.
    calls.push_back({"check_flags 41h, 40h", trap(RUN_CHECK_FLAGS, {0x41, 0x40})});
    struct Condition {
        const char *name;
        char flag;
        bool set;
    };
    // Each condition is a check of a single flag: "nz" selects 40h and wants 0, "z" selects 40h
    // and wants 40h. The first entry names its type because the list's element type is deduced
    // from it.
    for (Condition c : {Condition{"z", 'Z', true},
                        {"nz", 'Z', false},
                        {"cy", 'C', true},
                        {"nc", 'C', false},
                        {"m", 'S', true},
                        {"p", 'S', false},
                        {"pe", 'P', true},
                        {"po", 'P', false}}) {
        uint8_t bit = flag_bit(c.flag);
        // uint8_t{0} keeps the whole expression a uint8_t; with a plain 0 it would be an int,
        // which the braces refuse to narrow.
        calls.push_back({std::string("check_") + c.name,
                         trap(RUN_CHECK_FLAGS, {bit, c.set ? bit : uint8_t{0}})});
    }
    calls.push_back({"check_byte 0C123h, 45h", trap(RUN_CHECK_BYTE, {0x23, 0xC1, 0x45})});
    calls.push_back({"check_word 0C123h, 4567h", trap(RUN_CHECK_WORD, {0x23, 0xC1, 0x67, 0x45})});
    // Two addresses and a count, each a word, so the length 3 takes two bytes as well.
    calls.push_back({"check_bytes 0C123h, 0C200h, 3",
                     trap(RUN_CHECK_BYTES, {0x23, 0xC1, 0x00, 0xC2, 0x03, 0x00})});
    // The text carries no length; a zero byte marks its end.
    calls.push_back({"check_text 0C123h, \"ab\"", trap(RUN_CHECK_TEXT, {0x23, 0xC1, 'a', 'b', 0})});
    // The argument itself becomes the kind, with no data behind it.
    calls.push_back({"check_trap 9", trap(9, {})});
    return calls;
}

// The flag constants and the letters of their bits.
const std::vector<std::pair<std::string, char>> FLAG_CONSTANTS = {
    {"CHK_S", 'S'}, {"CHK_Z", 'Z'}, {"CHK_H", 'H'}, {"CHK_PV", 'P'}, {"CHK_N", 'N'}, {"CHK_C", 'C'},
};

// The names check.inc defines with `kind` ("macro" or "equ").
std::set<std::string> defined_in_check_inc(const char *kind)
{
    std::ifstream in(CHECK_DIR / "check.inc", std::ios::binary);
    EXPECT_TRUE(in) << "check.inc not found in " << CHECK_DIR;
    // A definition counts only when its name starts in the first column, so indented lines and
    // comment lines are passed over. The word boundary keeps a longer word that merely begins with
    // the kind from matching.
    std::regex definition(std::string(R"(^([A-Za-z_][A-Za-z0-9_]*)\s+)") + kind + R"(\b)");
    std::set<std::string> names;
    std::smatch match;
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, match, definition))
            names.insert(match[1]);
    return names;
}

class CheckInc : public testing::Test {
  protected:
    fs::path dir;
    LoadedProgram program;

    void SetUp() override { dir = test_temp_dir("zsim-check-inc"); }
    void TearDown() override
    {
        program = LoadedProgram{};  // the kept assembly lets go of its files first
        fs::remove_all(dir);
    }

    // Assembles the calls, each after a label of its own, and the bytes
    // each one made.
    std::vector<std::vector<uint8_t>> assemble(const std::vector<MacroCall> &calls)
    {
        std::ostringstream source;
        source << "        org 0C000h\n        include <check.inc>\n";
        // The bytes of call i are whatever lies between the labels call<i> and call<i+1>, so no
        // length has to be known beforehand.
        for (size_t i = 0; i < calls.size(); ++i)
            source << "call" << i << ":\n        " << calls[i].call << "\n";
        // One more label gives the last call its end. The ret behind it belongs to no call, and it
        // leaves a program to assemble even when the list is empty.
        source << "call" << calls.size() << ":\n        ret\n";
        fs::path path = dir / "calls.asm";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before load_source opens it.
        std::ofstream(path, std::ios::binary) << source.str();
        // include_dirs holds a bare pointer into this string, which therefore has to live until
        // load_source returns.
        std::string check_dir = CHECK_DIR.string();
        std::vector<const char *> include_dirs = {check_dir.c_str()};
        std::string source_path = path.string();
        EXPECT_TRUE(load_source(source_path.c_str(), "ANY", {}, include_dirs, &program));
        std::vector<std::vector<uint8_t>> made;
        for (size_t i = 0; i < calls.size(); ++i) {
            int32_t start = 0, end = 0;
            EXPECT_EQ(load_find_symbol(program, ("call" + std::to_string(i)).c_str(), &start),
                      LOAD_FOUND);
            EXPECT_EQ(load_find_symbol(program, ("call" + std::to_string(i + 1)).c_str(), &end),
                      LOAD_FOUND);
            // Labels are addresses while program.bytes starts at index 0, so the origin is taken
            // off: a label at C000h is the first byte.
            auto first = program.bytes.begin() + (start - static_cast<int32_t>(program.origin));
            made.emplace_back(first, first + (end - start));
        }
        return made;
    }
};

TEST_F(CheckInc, EveryMacroAssemblesToTheTrapKindAndDataZsimReads)
{
    std::vector<MacroCall> calls = macro_calls();
    std::vector<std::vector<uint8_t>> made = assemble(calls);
    // Stops before the loop, which uses one index for both lists.
    ASSERT_EQ(made.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(made[i], calls[i].bytes) << calls[i].call;
}

TEST_F(CheckInc, FlagConstantsAreTheBitsOfF)
{
    // No calls are needed: including check.inc is enough to put its constants into the symbols of
    // the program.
    assemble({});
    for (const auto &[name, letter] : FLAG_CONSTANTS) {
        // No flag bit is negative, so a symbol that is not found cannot pass by chance.
        int32_t value = -1;
        EXPECT_EQ(load_find_symbol(program, name.c_str(), &value), LOAD_FOUND) << name;
        EXPECT_EQ(value, flag_bit(letter)) << name;
    }
}

// Compares the names in the text of check.inc with those of the lists above, both ways: a new
// macro without a case fails, and so does a case whose macro is gone.
TEST(CheckIncNames, EveryMacroAndConstantOfTheFileIsChecked)
{
    std::set<std::string> macros;
    for (const MacroCall &c : macro_calls())
        macros.insert(c.call.substr(0, c.call.find(' ')));
    EXPECT_EQ(defined_in_check_inc("macro"), macros);
    std::set<std::string> constants;
    for (const auto &constant : FLAG_CONSTANTS)
        constants.insert(constant.first);
    EXPECT_EQ(defined_in_check_inc("equ"), constants);
}

}  // namespace
