// Output names: base from the explicit option or the source, the version
// suffix with commas as '+' and no spaces, the extension of the kind or of
// the explicit name.
#include <gtest/gtest.h>
#include <string>

#include "asm/front/front.h"
#include "capture.h"
#include "common/xalloc.h"
#include "param_name.h"

namespace {

struct NameCase {
    const char *source;
    const char *explicit_path;
    const char *version;
    const char *extension;
    const char *expected;
};

class OutputPath : public testing::TestWithParam<NameCase> {};

TEST_P(OutputPath, IsBuiltFromItsParts)
{
    const NameCase &c = GetParam();
    char *path = make_output_path(c.source, c.explicit_path, c.version, c.extension);
    EXPECT_STREQ(path, c.expected);
    xmalloc(path, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Naming, OutputPath,
    testing::Values(
        // A full merge named ANY: no suffix on the shared outputs, one listing per version.
        NameCase{"game.asm", nullptr, "ANY", "prg", "game.prg"},
        NameCase{"game.asm", nullptr, nullptr, "81", "game.81"},
        NameCase{"game.asm", nullptr, "1.1K", "lst", "game-1.1K.lst"},
        NameCase{"game.asm", nullptr, "2.0V", "exp", "game-2.0V.exp"},
        // A partial merge: commas become '+', spaces are left out.
        NameCase{"game.asm", nullptr, "1.1K, 1.6K", "prg", "game-1.1K+1.6K.prg"},
        NameCase{"game.asm", nullptr, "1.1K, 1.6K, 1.8K, 2.0V", "bin",
                 "game-1.1K+1.6K+1.8K+2.0V.bin"},
        // Standard input as the source.
        NameCase{"-", nullptr, "ANY", "prg", "output.prg"},
        NameCase{"-", nullptr, nullptr, "81", "output.81"},
        NameCase{"-", nullptr, "1.1K", "lst", "output-1.1K.lst"},
        NameCase{nullptr, nullptr, "1.6K", "lst", "output-1.6K.lst"},
        // -o given as "-": standard output for every kind named through it.
        NameCase{"game.asm", "-", "1.1K", "prg", "-"},
        NameCase{"game.asm", "-", nullptr, "81", "-"},
        // An explicit name keeps its own extension for every kind.
        NameCase{"game.asm", "out.bin", "1.1K", "bin", "out-1.1K.bin"},
        NameCase{"game.asm", "out.bin", "2.0V", "prg", "out-2.0V.bin"},
        NameCase{"game.asm", "out.bin", nullptr, "81", "out.bin"},
        NameCase{"game.asm", "out.bin", "ANY", "prg", "out.bin"},
        // An explicit name without '.': that path itself, nothing added.
        NameCase{"game.asm", "out", "1.1K", "prg", "out"},
        NameCase{"game.asm", "out", nullptr, "81", "out"},
        NameCase{"game.asm", "-", "1.1K", "lst", "-"},
        // The extension is the last '.' of the last component: a '.' in a
        // directory, or one that begins the name, starts none.
        NameCase{"../prog", nullptr, "1.1K", "prg", "../prog-1.1K.prg"},
        NameCase{"./game", nullptr, nullptr, "81", "./game.81"},
        NameCase{"dir.d/prog", nullptr, "ANY", "prg", "dir.d/prog.prg"},
        NameCase{"src.v2/game", nullptr, "1.1K", "lst", "src.v2/game-1.1K.lst"},
        NameCase{"src/game.v2.asm", nullptr, "ANY", "81", "src/game.v2.81"},
        NameCase{"prog", nullptr, "ANY", "prg", "prog.prg"},
        NameCase{".profile", nullptr, "1.1K", "lst", ".profile-1.1K.lst"},
        NameCase{"dir/..hidden", nullptr, nullptr, "81", "dir/..hidden.81"},
        NameCase{"dir/.hidden.asm", nullptr, "ANY", "prg", "dir/.hidden.prg"},
        NameCase{"out/listing.txt", nullptr, nullptr, "lst", "out/listing.lst"},
        NameCase{"game.asm", "sub.dir/out", "1.1K", "lst", "sub.dir/out"},
        NameCase{"game.asm", "build.d/game.lst", "1.1K", "lst", "build.d/game-1.1K.lst"},
        NameCase{"game.asm", "lst/.x", "1.1K", "lst", "lst/.x"},
        // Spaces in a version name never reach a file name.
        NameCase{"game.asm", nullptr, "1.1K ", "prg", "game-1.1K.prg"},
        NameCase{"game.asm", nullptr, " 1 . 1K ", "lst", "game-1.1K.lst"},
        // Only the exact name ANY drops the suffix.
        NameCase{"game.asm", nullptr, "any", "prg", "game-any.prg"},
        NameCase{"game.asm", nullptr, "ANY ", "prg", "game-ANY.prg"}),
    [](const testing::TestParamInfo<NameCase> &info) {
        return param_name(info.index, info.param.expected);
    });

// '\\' separates components on Windows only; elsewhere it is part of a name.
TEST(OutputPath, BackslashSeparatesOnWindowsOnly)
{
    char *path = make_output_path("src.v2\\game", nullptr, "1.1K", "prg");
#ifdef _WIN32
    EXPECT_STREQ(path, "src.v2\\game-1.1K.prg");
#else
    EXPECT_STREQ(path, "src-1.1K.prg");
#endif
    xmalloc(path, 0);
}

}  // namespace
