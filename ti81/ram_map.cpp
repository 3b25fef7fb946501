// The scratch areas of the TI-81's RAM, one table for the older ROMs, one
// for the newer ones and one of the addresses usable on both (ram_map.h).
#include "ti81/ram_map.h"

#include <cstddef>
#include <cstring>

#include "ti81/versions.h"

namespace {

// One area a row.
// clang-format off
constexpr RamArea ram_areas_old[] = {
    {0xE315, 50, "OP1-OP5"},
    {0xE34F, 768, "plotSScreen"},
    {0xE6E1, 216, "real variables"},
    {0xE7B9, 870, "matrix variables"},
    {0xEB1F, 290, "tempMatrix"},
    {0xEC3F, 288, "scratchMem"},
    {0xEC44, 283, "scratchMem+5"},
    {0xF021, 138, "cmdShadow"},
    {0xF0C4, 131, "textShadow"},
    {0xFCC7, 360, "equMem"},
};

constexpr RamArea ram_areas_new[] = {
    {0xE315, 50, "OP1-OP5"},
    {0xE34F, 290, "tempMatrix"},
    {0xE46F, 288, "scratchMem"},
    {0xE474, 283, "scratchMem+5"},
    {0xE69D, 138, "cmdShadow"},
    {0xE732, 131, "textShadow"},
    {0xE7C3, 768, "plotSScreen"},
    {0xEB55, 216, "real variables"},
    {0xEC2D, 870, "matrix variables"},
    {0xFCC7, 360, "equMem"},
};

// Each row names what lies at that address on the newer ROMs and on the older ones.
constexpr RamArea ram_areas_any[] = {
    {0xE315, 50, "OP1-OP5"},
    {0xE34F, 290, "new tempMatrix (old plotSScreen)"},
    {0xE46F, 288, "new scratchMem (old plotSScreen)"},
    {0xE474, 283, "new scratchMem+5 (old plotSScreen)"},
    {0xE7C3, 768, "new plotSScreen (old matrix vars)"},
    {0xEB55, 216, "new real vars (old tempMatrix)"},
    {0xEC3F, 288, "old scratchMem (new matrix vars)"},
    {0xEC44, 283, "old scratchMem+5 (new matrix vars)"},
    {0xFCC7, 360, "equMem"},
};
// clang-format on

template <size_t N>
const RamArea *table(const RamArea (&rows)[N], int *count)
{
    *count = static_cast<int>(N);
    return rows;
}

}  // namespace

const RamArea *ram_areas_for(const char *version, int *count)
{
    if (std::strcmp(version, SHARED_VERSION) == 0)
        return table(ram_areas_any, count);
    if (version[0] == '1' && version[1] == '.' && (version[2] == '0' || version[2] == '1'))
        return table(ram_areas_old, count);
    return table(ram_areas_new, count);
}
