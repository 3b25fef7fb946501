// The numbers behind the symbols a run defines before its source: the value
// of a -D option and the major number, minor number and suffix letter of a
// ROM version name. Both are read with strtoll, which is defined for every
// text: a number too large for 64 bits stops at the limit. And the symbols
// of a version themselves, for every program that assembles one.
#include <cstdlib>
#include <cstring>
#include <string>

#include "asm/engine/engine.h"
#include "asm/front/front.h"

namespace {

// A number in C notation (after blanks and a sign) at text, in base (0:
// as its prefix says): the text after it, or null when text does not begin
// with one. "0x" without a hexadecimal digit after it is the 0 before the
// 'x', as C reads it, also with a C library that reads nothing there.
const char *read_number(const char *text, int base, long long *number)
{
    char *end = nullptr;
    *number = std::strtoll(text, &end, base);
    if (end != text)
        return end;
    const char *p = text + std::strspn(text, " \t\n\v\f\r");
    if (*p == '+' || *p == '-')
        ++p;
    if (base != 0 || p[0] != '0' || (p[1] != 'x' && p[1] != 'X'))
        return nullptr;
    *number = 0;
    return p + 1;
}

// A decimal number (after blanks and a sign) at p: the text after it, or
// null when p does not begin with one. The value is cut to an int.
const char *read_decimal(const char *p, int *value)
{
    long long number = 0;
    const char *end = read_number(p, 10, &number);
    if (end)
        *value = static_cast<int>(number);
    return end;
}

}  // namespace

bool predefined_value(const char *text, int32_t *value)
{
    long long number = 0;
    if (!read_number(text, 0, &number))
        return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(number)));
    return true;
}

int predefined_version_numbers(const char *version, int *major, int *minor, char *suffix)
{
    const char *p = read_decimal(version, major);
    if (!p)
        return 0;
    if (*p != '.' || !(p = read_decimal(p + 1, minor)))
        return 1;
    if (*p == '\0')
        return 2;
    *suffix = *p;
    return 3;
}

void predefined_define_version(AsmContext *ctx, const char *version)
{
    std::string symbol = std::string("TI81_VER_") + version;
    for (char &c : symbol) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum)
            c = '_';
    }
    asm_define_symbol(ctx, symbol.c_str(), 1);

    int major = 0, minor = 0;
    char suffix = 0;
    int read = predefined_version_numbers(version, &major, &minor, &suffix);
    if (read >= 1)
        asm_define_symbol(ctx, "TI81_VER_MAJOR", major);
    if (read >= 2)
        asm_define_symbol(ctx, "TI81_VER_MINOR", minor);
    if (read >= 3 && suffix >= 'A' && suffix <= 'Z')
        asm_define_symbol(ctx, "TI81_VER_SUFFIX", suffix + 12);
}
