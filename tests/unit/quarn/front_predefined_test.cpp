// The numbers of the predefined symbols: a -D value read as a C integer
// constant with 64-bit saturation and a cut to 32 bits, and the major,
// minor and suffix parts of a version name.
#include <gtest/gtest.h>

#include "asm/front/front.h"
#include "param_name.h"

namespace {

struct ValueCase {
    const char *text;
    bool read;
    int32_t value;  // what the symbol gets (1 stays when nothing is read)
};

class PredefinedValue : public testing::TestWithParam<ValueCase> {};

TEST_P(PredefinedValue, ReadsLikeACConstant)
{
    const ValueCase &c = GetParam();
    int32_t value = 1;
    EXPECT_EQ(predefined_value(c.text, &value), c.read);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Predefined, PredefinedValue,
    testing::Values(
        ValueCase{"0", true, 0}, ValueCase{"12", true, 12},
        ValueCase{"2147483647", true, 2147483647},
        // Hexadecimal after 0x in either case; "0x" alone is the 0 before it.
        ValueCase{"0x10", true, 16}, ValueCase{"0XfF", true, 255}, ValueCase{"0x", true, 0},
        ValueCase{"0xg", true, 0},
        // A leading 0 is octal; a digit that is not octal ends the number.
        ValueCase{"010", true, 8}, ValueCase{"0777", true, 511}, ValueCase{"08", true, 0},
        // Signs and blanks in front.
        ValueCase{"-1", true, -1}, ValueCase{"+7", true, 7}, ValueCase{"-0x10", true, -16},
        ValueCase{"  \t42", true, 42},
        // Beyond 32 bits, within 64: cut to the low 32 bits.
        ValueCase{"2147483648", true, INT32_MIN}, ValueCase{"4294967295", true, -1},
        ValueCase{"4294967296", true, 0}, ValueCase{"0x123456789", true, 0x23456789},
        ValueCase{"-2147483649", true, INT32_MAX},
        // Beyond 64 bits: the limit, then cut (INT64_MAX gives -1, INT64_MIN 0).
        ValueCase{"9223372036854775807", true, -1}, ValueCase{"9223372036854775808", true, -1},
        ValueCase{"99999999999999999999", true, -1}, ValueCase{"0xffffffffffffffffff", true, -1},
        ValueCase{"-9223372036854775808", true, 0}, ValueCase{"-99999999999999999999", true, 0},
        // What follows the number is ignored.
        ValueCase{"12xyz", true, 12}, ValueCase{"1.5", true, 1}, ValueCase{"1e5", true, 1},
        // No number at the start: nothing is read.
        ValueCase{"", false, 1}, ValueCase{"   ", false, 1}, ValueCase{"abc", false, 1},
        ValueCase{"-", false, 1}, ValueCase{"+", false, 1}, ValueCase{"--1", false, 1},
        ValueCase{"- 1", false, 1}),
    [](const testing::TestParamInfo<ValueCase> &info) {
        return param_name(info.index, info.param.text);
    });

struct VersionCase {
    const char *version;
    int read;
    int major;
    int minor;
    char suffix;
};

class VersionNumbers : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionNumbers, AreReadInOrder)
{
    const VersionCase &c = GetParam();
    int major = 0, minor = 0;
    char suffix = 0;
    EXPECT_EQ(predefined_version_numbers(c.version, &major, &minor, &suffix), c.read);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(suffix, c.suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Predefined, VersionNumbers,
    testing::Values(VersionCase{"1.1K", 3, 1, 1, 'K'}, VersionCase{"2.0V", 3, 2, 0, 'V'},
                    VersionCase{"3.4ab", 3, 3, 4, 'a'}, VersionCase{"1.2", 2, 1, 2, 0},
                    VersionCase{"1.2.", 3, 1, 2, '.'}, VersionCase{"1. 2X", 3, 1, 2, 'X'},
                    VersionCase{" +1.-2Q", 3, 1, -2, 'Q'}, VersionCase{"1", 1, 1, 0, 0},
                    VersionCase{"1.", 1, 1, 0, 0}, VersionCase{"1.x", 1, 1, 0, 0},
                    VersionCase{"1 .2", 1, 1, 0, 0}, VersionCase{"0x1.2", 1, 0, 0, 0},
                    // Numbers beyond an int are cut; beyond 64 bits they stop at the limit first.
                    VersionCase{"4294967297.5Z", 3, 1, 5, 'Z'},
                    VersionCase{"99999999999999999999.1A", 3, -1, 1, 'A'},
                    VersionCase{"ANY", 0, 0, 0, 0}, VersionCase{"", 0, 0, 0, 0},
                    VersionCase{".5", 0, 0, 0, 0}),
    [](const testing::TestParamInfo<VersionCase> &info) {
        return param_name(info.index, info.param.version);
    });

}  // namespace
