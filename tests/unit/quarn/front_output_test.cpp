// The output stage: program names, the raw binary, the program file and the
// typing text per version, the RAM check once per version, failures that
// do not stop the run, and write errors counted as failures.
#include "asm/front/front.h"
#include "capture.h"
#include "common/xalloc.h"
#include "ti81/prg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "test_system.h"

namespace {

// The set of the versions named, as a merge of a -v list gives it.
VersionSet set_of(std::vector<std::string> versions)
{
    return versions_set_of(std::move(versions), false);
}

// Tests declare this before their OutputRun, so the run ends while the directory still exists and
// the directory goes last. Hand it on by reference, since a copy's destructor would remove the
// same directory.
struct TempDir {
    std::string path;
    TempDir() : path(test_temp_dir("output-test").string()) {}
    // remove_all deletes a symbolic link itself and does not follow it, so the links to /dev/full
    // made in one test leave the device alone.
    ~TempDir() { std::filesystem::remove_all(path); }
    // Plain text joining, so a name may hold several components, such as "missing/out.prg", and
    // none of them needs to exist.
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

std::string read_file(const std::string &path)
{
    // Binary mode keeps every "\r\n" and zero byte as written. A file that cannot be opened reads
    // as an empty string, so a missing output shows up as a failed comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &data)
{
    // Opening truncates what was there, and the stream closes on return, so the data is in the
    // file before the run under test starts.
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Returns bare names in a set, so the order in which readdir lists them does not matter, and a
// comparison also catches files that should not have been written.
std::set<std::string> files_in(const std::string &dir)
{
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        // readdir lists these two entries as well. Left in, they would make even a fresh directory
        // look non-empty.
        if (name != "." && name != "..")
            names.insert(name);
    }
    closedir(d);
    return names;
}

// Takes unsigned values so that bytes above 7Fh can be listed without a cast at each one.
// Appending them one by one keeps zero bytes, where a C string would end.
std::string bytes_text(std::initializer_list<unsigned> bytes)
{
    std::string text;
    for (unsigned b : bytes)
        text += static_cast<char>(b);
    return text;
}

// One image per version, as the driver hands them over after merging.
struct OutputRun {
    // Owns the bytes the images point to. data, present, images and sets run in parallel: index i
    // is the same version set in all four, so add() must push to each of them, even for an absent
    // image.
    std::vector<std::vector<unsigned char>> data;
    // Kept apart from the size of the data, because absence is told to the output stage by a null
    // bytes pointer and not by an empty vector.
    std::vector<bool> present;
    std::vector<VersionImage> images;
    std::vector<VersionSet> sets;
    void add(VersionSet set, int32_t start, std::vector<unsigned char> bytes, bool has_bytes = true)
    {
        // The end is exclusive: one byte at E34Fh gives E350h. It is worked out before the next
        // line moves the bytes away, after which their size could no longer be relied on.
        int32_t end = start + static_cast<int32_t>(bytes.size());
        data.push_back(std::move(bytes));
        present.push_back(has_bytes);
        sets.push_back(std::move(set));
        // The pointer stays null until write() fills it in. An absent image gets 0 for both
        // addresses, whatever start the caller passed.
        images.push_back({nullptr, has_bytes ? start : 0, has_bytes ? end : 0});
    }
    // The constructor begins it and the destructor ends it. As write() also finishes the outputs,
    // use a new OutputRun for each call of write().
    QuarnRun run;
    OutputRun() { quarn_run_begin(&run); }
    ~OutputRun() { quarn_run_end(&run); }
    // Runs the whole output stage over the images added so far and hands back what went to stderr.
    // The result is true only if both writing and finishing succeeded.
    bool write(OutputSettings settings, std::string *printed)
    {
        // The settings are a copy, so callers can pass a braced list of source, output path,
        // program name and mode and leave the run to this line.
        settings.run = &run;
        for (size_t i = 0; i < images.size(); i++)
            images[i].bytes = present[i] ? data[i].data() : nullptr;
        // The capture spans both calls below, so messages that come up only while finishing are
        // compared too.
        capture_begin(stderr);
        bool ok = write_outputs(settings, sets.data(), images.data(), images.size());
        // finish_outputs stands on the left of && so that it runs even after write_outputs has
        // failed. The other way round, the short circuit would skip it and its messages.
        ok = finish_outputs(&run) && ok;
        *printed = capture_end(stderr);
        return ok;
    }
};

// Opens each typing text. The line ends are part of the expected bytes, since the tests compare
// whole files.
const std::string INTRODUCTION =
    "This is an assembly program.  To run this program, you will need to\r\n"
    "have the Tamro kernel installed.\r\n"
    "\r\n"
    "Note that '_' represents a space (ALPHA + 0), '@' represents theta\r\n"
    "(ALPHA + 3), and '#' represents pi (2nd + ^).\r\n"
    "\r\n"
    "Line breaks below are only shown for clarity; the entire block of code\r\n"
    "following '++' should be typed on one line.\r\n";
// Follows the introduction when the first block written is for named versions, and is left out
// when that block is for ANY. It brings its own blank line in front.
const std::string VERSION_WARNING =
    "\r\n"
    "This program will ONLY work on calculators with the ROM version(s)\r\n"
    "indicated below.  Running an assembly program on an incorrect ROM\r\n"
    "version will most likely crash your calculator.  To find your ROM\r\n"
    "version, press 2nd + MATH (\"TEST\"), then press ALPHA + LN (\"S\").\r\n"
    "Press CLEAR to exit this screen.\r\n";

// The one-byte program (RET at E34Fh) as a program file named PROG.
const std::string PROG_RECORD =
    bytes_text({0x2A, 0x2A, 0x54, 0x49, 0x38, 0x31, 0x2A, 0x2A, 0x00, 0x6E, 0x0A,
                0x00, 0x68, 0x6A, 0x67, 0x5F, 0x56, 0x56, 0x56, 0x56, 0xB9, 0xEC,
                0x26, 0x26, 0x6A, 0x99, 0x73, 0x65, 0x64, 0x5F, 0x7F, 0x07});

TEST(OutputProgramName, Rules)
{
    struct Case {
        const char *source;
        const char *program_name;
        const char *expected;
    };
    // A given program name wins over the source's. Otherwise only the last extension is cut, so
    // "a.b.c" gives "a.b", and a dot that begins the last component starts no extension, so
    // ".profile" stays whole.
    const Case cases[] = {
        {"game.asm", nullptr, "game"},
        {"game.asm", "HELLO", "HELLO"},
        {"game.asm", "", ""},
        {"-", nullptr, "ASM.PRGM"},
        {"-", "X", "X"},
        {"noext", nullptr, "noext"},
        {"a.b.c", nullptr, "a.b"},
        {"src/game.asm", nullptr, "src/game"},
        // The extension is that of the last component; the directory stays.
        {"../prog", nullptr, "../prog"},
        {"dir.v2/prog", nullptr, "dir.v2/prog"},
        {"./game", nullptr, "./game"},
        {".profile", nullptr, ".profile"},
    };
    for (const Case &c : cases) {
        OutputSettings settings = {c.source, nullptr, c.program_name, OUT_PRG | OUT_TEXT};
        char *name = output_program_name(settings);
        EXPECT_STREQ(name, c.expected) << c.source;
        xmalloc(name, 0);
    }
    // A source that is no regular file is named as standard input.
    OutputSettings device = {"/dev/stdin", nullptr, nullptr, OUT_PRG | OUT_TEXT};
    // The name is derived from this field and not from the source path, so the result matches the
    // table's row for "-".
    device.name_source = "-";
    char *name = output_program_name(device);
    EXPECT_STREQ(name, "ASM.PRGM");
    xmalloc(name, 0);
}

// -o names the program files and the typing text; where it would put a
// program file on the typing text's path, each keeps its own extension.
TEST(OutputPaths, ExplicitNameGivesTheProgramFileAndTheTypingText)
{
    struct Case {
        const char *output_path;
        std::vector<const char *> names;  // the sets written
        const char *text;
        const char *first_program;  // of the first set
    };
    // Two rows show the clash rule with several sets. For "game.x" the program files carry their
    // versions, so the text can keep "game.x". For "out.bin" the ANY set adds no version and its
    // program file would be "out.bin" itself, so the text moves to "out.81".
    const Case cases[] = {
        {nullptr, {"ANY"}, "game.81", "game.prg"},
        {"game.prg", {"ANY"}, "game.81", "game.prg"},
        {"game.x", {"ANY"}, "game.81", "game.x"},
        {"game.81", {"ANY"}, "game.81", "game.prg"},
        {"out", {"ANY"}, "out.81", "out"},
        {"out", {"1.1K", "2.0V"}, "out.81", "out"},
        {"build.d/game", {"ANY"}, "build.d/game.81", "build.d/game"},
        // Where the paths differ, -o names them as it always did.
        {"game.x", {"1.1K", "2.0V"}, "game.x", "game-1.1K.x"},
        {"out.bin", {"1.1K, 1.6K", "ANY"}, "out.81", "out-1.1K+1.6K.bin"},
        {"-", {"ANY"}, "-", nullptr},
    };
    for (const Case &c : cases) {
        OutputSettings settings = {"game.asm", c.output_path, nullptr, OUT_PRG | OUT_TEXT};
        // This row asks for the typing text alone, so there is no program file to keep clear of
        // and the path comes back unchanged.
        if (c.output_path && std::string(c.output_path) == "-")
            settings.mode = OUT_TEXT;
        // The text path has to come first: output_program_path takes it as an argument, to avoid
        // giving a program file the same path.
        char *text = output_text_path(settings, c.names.data(), c.names.size());
        EXPECT_STREQ(text, c.text) << (c.output_path ? c.output_path : "no -o");
        if (c.first_program) {
            char *program = output_program_path(settings, c.names[0], text);
            EXPECT_STREQ(program, c.first_program) << (c.output_path ? c.output_path : "no -o");
            xmalloc(program, 0);
        }
        xmalloc(text, 0);
    }
}

TEST(WriteOutputs, RawBinaryPerVersionWithoutRamCheck)
{
    TempDir dir;
    // Only the path is used, to derive the output names. The source is never created, which is why
    // no expected file list contains it.
    std::string source = dir / "game.asm";
    OutputRun run;
    // Address 0000h lies outside RAM, yet the run succeeds without a message, because raw binary
    // output skips the check.
    run.add(set_of({"1.1K", "1.6K"}), 0x0000, {0x3E, 0x01, 0xC9});
    // Absent despite the byte given here, so no file for 1.8K may appear in the list below.
    run.add(set_of({"1.8K"}), 0x8000, {0x00}, false);
    run.add(set_of({"2.0V"}), 0xE34F, {0xC9});
    std::string printed;
    EXPECT_TRUE(run.write({source.c_str(), nullptr, nullptr, OUT_BIN}, &printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"game-1.1K+1.6K.bin", "game-2.0V.bin"}));
    // The file holds just the image's bytes, with no header and no checksum around them.
    EXPECT_EQ(read_file(dir / "game-1.1K+1.6K.bin"), bytes_text({0x3E, 0x01, 0xC9}));
    EXPECT_EQ(read_file(dir / "game-2.0V.bin"), bytes_text({0xC9}));
}

TEST(WriteOutputs, ProgramFileAndTypingText)
{
    TempDir dir;
    std::string source = dir / "prog.asm";
    OutputRun run;
    run.add(set_of({"ANY"}), 0xE34F, {0xC9});
    std::string printed;
    EXPECT_TRUE(run.write({source.c_str(), nullptr, "prog", OUT_PRG | OUT_TEXT}, &printed));
    EXPECT_EQ(printed, "");
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"prog.prg", "prog.81"}));
    EXPECT_EQ(read_file(dir / "prog.prg"), PROG_RECORD);
    // The typing text keeps the program name as given, in lower case.
    EXPECT_EQ(read_file(dir / "prog.81"), INTRODUCTION +
                                              "\r\n--- Start of prog (for any ROM version) ---\r\n"
                                              ":Pause\r\n:++R#@MLG\r\n"
                                              "--- End of prog (for any ROM version) ---\r\n");
}

TEST(WriteOutputs, ProgramNameFromSourceWithoutDash)
{
    TempDir dir;
    std::string source = dir / "prog.asm";
    OutputRun run;
    run.add(set_of({"ANY"}), 0xE34F, {0xC9});
    std::string printed;
    // The program file is named after the source path without its extension;
    // the typing text says "program".
    EXPECT_TRUE(run.write({source.c_str(), nullptr, nullptr, OUT_PRG | OUT_TEXT}, &printed));
    std::string record = read_file(dir / "prog.prg");
    // Stops the test here if the size is wrong, before fixed offsets are taken. The 32 bytes are
    // 20 in front of the tokens, 10 of tokens and 2 behind them.
    ASSERT_EQ(record.size(), 32u);
    unsigned char name[8];
    // The expected name is computed because the temporary directory's path is not fixed. The whole
    // path is converted, and what fits in 8 bytes is its beginning.
    prg_name_tokens((dir / "prog").c_str(), name);
    EXPECT_EQ(record.substr(12, 8), std::string(name, name + 8))
        << "the name begins with the directory part, " << dir.path;
    EXPECT_NE(read_file(dir / "prog.81").find("--- Start of program (for any ROM version) ---"),
              std::string::npos);
}

TEST(WriteOutputs, TwoVersionsShareOneTypingText)
{
    TempDir dir;
    std::string source = dir / "game.asm";
    OutputRun run;
    run.add(set_of({"1.1K", "1.8K"}), 0xE34F, {0xC9});
    // Ten bytes give 22 characters after "++", broken into lines of 13 and 9, while the single
    // byte of the other set gives 6 on one line.
    run.add(set_of({"1.6K"}), 0xE34F, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A});
    std::string printed;
    EXPECT_TRUE(run.write({source.c_str(), nullptr, "G", OUT_PRG | OUT_TEXT}, &printed));
    EXPECT_EQ(printed, "");
    // A set's versions are joined by "+" in file names and by ", " in the typing text. The shared
    // text carries no version in its name.
    EXPECT_EQ(files_in(dir.path),
              (std::set<std::string>{"game-1.1K+1.8K.prg", "game-1.6K.prg", "game.81"}));
    EXPECT_EQ(read_file(dir / "game.81"),
              INTRODUCTION + VERSION_WARNING +
                  "\r\n--- Start of G (for ROM versions 1.1K, 1.8K only) ---\r\n"
                  ":Pause\r\n:++R#@MLG\r\n"
                  "--- End of G (for ROM version 1.1K, 1.8K only) ---\r\n"
                  "\r\n--- Start of G (for ROM version 1.6K only) ---\r\n"
                  ":Pause\r\n:++R#@VDBJGRJFIZ\r\nDOQG,IDGA\r\n"
                  "--- End of G (for ROM version 1.6K only) ---\r\n");
    // Program files hold the same tokens behind the fixed prefix.
    std::string record = read_file(dir / "game-1.6K.prg");
    // 20 bytes in front of the tokens, 4 tokens of fixed prefix, the 22 typed characters, and 2
    // bytes at the end.
    ASSERT_EQ(record.size(), 22u + 4 + 22);
    // The token count, 4 + 22 = 26, stored low byte first.
    EXPECT_EQ(record.substr(10, 2), bytes_text({26, 0}));
    EXPECT_EQ(record.substr(12, 8), bytes_text({0x5F, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56, 0x56}));
    EXPECT_EQ(record.substr(20, 4), bytes_text({0xB9, 0xEC, 0x26, 0x26}));
}

TEST(WriteOutputs, OriginOutsideRamRefusesBothOutputsOnce)
{
    TempDir dir;
    std::string source = dir / "game.asm";
    // A typing text left by an earlier run must not survive.
    write_file(dir / "game.81", "STALE TEXT\r\n");
    OutputRun run;
    run.add(set_of({"1.1K"}), 0x8000, {0xC9});
    run.add(set_of({"1.6K", "1.8K", "2.0V"}), 0xE34F, {0xC9});
    std::string printed;
    // Both outputs are asked for and both need the RAM check, yet the expected text holds the
    // error and its note just once.
    EXPECT_FALSE(run.write({source.c_str(), nullptr, "P", OUT_PRG | OUT_TEXT}, &printed));
    EXPECT_EQ(printed, source + " <1.1K>: ERROR: program origin is not in RAM\n" + source +
                           " <1.1K>: note: the program starts at 8000h; RAM runs from C000h to "
                           "FFFFh\n");
    // The refused set leaves no program file, while the set after it is still written.
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{"game-1.6K+1.8K+2.0V.prg", "game.81"}));
    EXPECT_EQ(read_file(dir / "game.81"),
              INTRODUCTION + VERSION_WARNING +
                  "\r\n--- Start of P (for ROM versions 1.6K, 1.8K, 2.0V only) ---\r\n"
                  ":Pause\r\n:++R#@MLG\r\n"
                  "--- End of P (for ROM version 1.6K, 1.8K, 2.0V only) ---\r\n");
}

TEST(WriteOutputs, FirstWrittenBlockDecidesTheIntroduction)
{
    TempDir dir;
    std::string source = dir / "game.asm";
    OutputRun run;
    // FFFh bytes and the 2 of the checksum make 4097, which from F000h reach 10000h, one past the
    // end of RAM.
    run.add(set_of({"1.1K"}), 0xF000,
            std::vector<unsigned char>(0xFFF, 0));  // ends at FFFFh: too large
    run.add(set_of({"ANY"}), 0xE34F, {0xC9});
    std::string printed;
    // The typing text alone is enough to bring on the RAM check, and one refused set makes the
    // whole result false although the other was written.
    EXPECT_FALSE(run.write({source.c_str(), nullptr, nullptr, OUT_TEXT}, &printed));
    EXPECT_EQ(printed, source + " <1.1K>: ERROR: program is larger than available RAM\n" + source +
                           " <1.1K>: note: the program is 4097 bytes including checksum, F000h to "
                           "10000h; RAM ends at FFFFh: 1 byte too many\n");
    EXPECT_EQ(read_file(dir / "game.81"),
              INTRODUCTION + "\r\n--- Start of program (for any ROM version) ---\r\n"
                             ":Pause\r\n:++R#@MLG\r\n"
                             "--- End of program (for any ROM version) ---\r\n");
}

TEST(WriteOutputs, OverflowWarningOncePerVersionAndNotAFailure)
{
    TempDir dir;
    std::string source = dir / "big.asm";
    OutputRun run;
    // With the checksum 289 bytes become 291, one more than the 290 of tempMatrix. The next image
    // does the same to plotSScreen, 767 + 2 against 768: both start at E34Fh, but the version
    // decides which area lies there.
    run.add(set_of({"2.0V"}), 0xE34F, std::vector<unsigned char>(289, 0));
    run.add(set_of({"1.1K"}), 0xE34F, std::vector<unsigned char>(767, 1));
    std::string printed;
    EXPECT_TRUE(run.write({source.c_str(), nullptr, nullptr, OUT_PRG | OUT_TEXT}, &printed));
    EXPECT_EQ(printed,
              source +
                  " <2.0V>: WARNING: program overflows tempMatrix area\n"
                  "  (program = 291 bytes including checksum; safe RAM area = 290 bytes)\n" +
                  source +
                  " <2.0V>: note: the program runs from E34Fh to E471h including checksum; the "
                  "tempMatrix area ends at E470h: 1 byte too many\n" +
                  source +
                  " <1.1K>: WARNING: program overflows plotSScreen area\n"
                  "  (program = 769 bytes including checksum; safe RAM area = 768 bytes)\n" +
                  source +
                  " <1.1K>: note: the program runs from E34Fh to E64Fh including checksum; the "
                  "plotSScreen area ends at E64Eh: 1 byte too many\n");
    EXPECT_EQ(files_in(dir.path),
              (std::set<std::string>{"big-2.0V.prg", "big-1.1K.prg", "big.81"}));
}

TEST(WriteOutputs, OpenFailureDoesNotStopTheRun)
{
    TempDir dir;
    std::string source = dir / "game.asm";
    // The directory "missing" is never made, so opening any file in it fails.
    std::string output = dir / "missing/out.prg";
    OutputRun run;
    run.add(set_of({"1.1K"}), 0xE34F, {0xC9});
    run.add(set_of({"2.0V"}), 0xE34F, {0x00});
    std::string printed;
    EXPECT_FALSE(
        run.write({source.c_str(), output.c_str(), nullptr, OUT_PRG | OUT_TEXT}, &printed));
    std::string missing = dir / "missing/out";
    // Each version tries its program file and then the typing text. The text is tried again for
    // the second version because its first opening failed, which gives four messages.
    EXPECT_EQ(printed, missing + "-1.1K.prg: No such file or directory\n" + missing +
                           ".prg: No such file or directory\n" + missing +
                           "-2.0V.prg: No such file or directory\n" + missing +
                           ".prg: No such file or directory\n");
}

TEST(WriteOutputs, WriteErrorsAreFailures)
{
    if (test_on_windows())
        GTEST_SKIP() << "no full device (/dev/full) on Windows";
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::string source = dir / "game.asm";
    // No '.': every output goes to this one path, but the typing text,
    // which would share it with a program file, keeps its own extension.
    std::string full = dir / "full";
    // Opening the device works and writing to it fails for lack of space, so this reaches the
    // write errors and not the open errors of the test above.
    std::filesystem::create_symlink("/dev/full", full);
    std::filesystem::create_symlink("/dev/full", full + ".81");
    for (unsigned mode : {OUT_BIN, OUT_PRG, OUT_TEXT, OUT_PRG | OUT_TEXT}) {
        // A new run for each mode, so that nothing left from a failed one carries over.
        OutputRun run;
        run.add(set_of({"ANY"}), 0xE34F, {0xC9});
        std::string printed;
        EXPECT_FALSE(run.write({source.c_str(), full.c_str(), nullptr, mode}, &printed))
            << "mode " << mode;
        // One message per output that could not be written completely.
        std::string one = full + ": No space left on device\n";
        std::string text = full + ".81: No space left on device\n";
        // The text has its own path only when a program file is written too; alone it goes to the
        // plain one. The parentheses are needed, as == binds more tightly than |.
        EXPECT_EQ(printed, mode == (OUT_PRG | OUT_TEXT) ? one + text : one) << "mode " << mode;
    }
}

TEST(WriteOutputs, NothingForAbsentImages)
{
    TempDir dir;
    std::string source = dir / "game.asm";
    OutputRun run;
    run.add(set_of({"1.1K"}), 0, {}, false);
    run.add(set_of({"1.6K"}), 0, {}, false);
    std::string printed;
    // Having nothing to write counts as success. The zero addresses of absent images must not be
    // reported as an origin outside RAM.
    EXPECT_TRUE(run.write({source.c_str(), nullptr, nullptr, OUT_PRG | OUT_TEXT}, &printed));
    EXPECT_EQ(printed, "");
    // Not even a typing text with only the introduction may be left behind.
    EXPECT_TRUE(files_in(dir.path).empty());
}

}  // namespace
