// Fuzz target: lister's reading of program files and every layout. The
// input is a program file; it is read record by record and each record is
// written in all six layouts, under a title in the first of them, with
// numbered rows for records of odd length; its keystrokes are counted.
#include <cstdint>
#include <cstdio>

#include "common/xalloc.h"
#include "lister/layout.h"
#include "ti81/keys.h"
#include "ti81/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *sink = std::fopen("/dev/null", "wb");
    if (size == 0)
        return 0;
    constexpr ListingLayout layouts[] = {LAYOUT_ASCII81P,   LAYOUT_UNWRAPPED, LAYOUT_WRAPPED,
                                         LAYOUT_TWO_COLUMN, LAYOUT_HTML,      LAYOUT_EXACT};
    for (ListingLayout layout : layouts) {
        FILE *input = fmemopen(const_cast<uint8_t *>(data), size, "rb");
        if (!input)
            return 0;
        ListedProgram program;
        while (read_next_program(input, "fuzz.prg", &program) == READ_PROGRAM) {
            if (program.tokens[program.length] != 0)
                __builtin_trap();
            // The rows are numbered in every other record's listing, and
            // the keystrokes counted as the summary of quarn counts them.
            ListingStyle style;
            style.row_numbers = (program.length & 1) != 0;
            listing_write_program(sink, layout, layout == LAYOUT_ASCII81P ? "T<&>\"" : nullptr,
                                  "fuzz.prg", &program, style);
            if (layout == LAYOUT_HTML)
                keys_count_keystrokes(program.tokens, program.length);
            program.tokens = static_cast<unsigned char *>(xmalloc(program.tokens, 0));
        }
        std::fclose(input);
    }
    return 0;
}
