// Listing and export files, fed by the engine while a version assembles:
// the listing is reopened and rewritten at the start of every pass (so it
// ends up holding the last pass run), gets one line per source line with its
// address and bytes, then the symbol table; exported symbols go to a file of
// .equ lines created at the first of them. The engine's message sink lives
// here too: every diagnostic goes to standard error and into the open
// listing.
#include <cstdio>

#include "asm/engine/engine.h"
#include "asm/front/front.h"

namespace {

constexpr const char *LST_HEADER_PROGRAM = "Quarn version 1.0\n";
constexpr const char *LST_HEADER_SOURCE = "Source File: %s\n";
constexpr const char *LST_HEADER_VERSION = "Assembling for ROM version: %s\n\n";
constexpr const char *LST_LINE_PREFIX = "%-5d %08lX";
constexpr const char *LST_BYTE = " %02X";
constexpr const char *LST_NO_BYTE = " XX";
constexpr const char *LST_EMPTY_COLUMN = "   ";
constexpr const char *LST_SEPARATOR = "   ";
constexpr const char *LST_CONTINUATION = "\n              ";
constexpr const char *LST_SYMBOL = "%08lX  %s\n";
constexpr const char *EXP_LINE = "%-24s .equ 0%lXh\n";
constexpr const char *SINK_CONSOLE = "%s\n";
constexpr const char *SINK_LISTING = "*** %s\n";
constexpr int LST_BYTE_COLUMNS = 5;

// A 32-bit value as printed: its two's complement, never sign-extended.
unsigned long as_printed(int32_t value)
{
    return (unsigned long)(uint32_t)value;
}

void write_byte(FILE *stream, const unsigned char *bytes, int32_t index)
{
    if (bytes)
        std::fprintf(stream, LST_BYTE, bytes[index]);
    else
        std::fputs(LST_NO_BYTE, stream);
}

} // namespace

void listing_begin_pass(int, int final, AsmOutputs *outputs)
{
    if (outputs->listing_file && outputs->listing_file != stdout)
        std::fclose(outputs->listing_file);
    outputs->listing_file = nullptr;
    if (!outputs->lst_path || outputs->listing_failed)
        return;
    FILE *stream = open_output(outputs->lst_path, "wt");
    if (!stream) {
        outputs->listing_failed = true;
        return;
    }
    if (stream == stdout && !final)
        return;
    outputs->listing_file = stream;
    std::fputs(LST_HEADER_PROGRAM, stream);
    std::fprintf(stream, LST_HEADER_SOURCE, outputs->source);
    std::fprintf(stream, LST_HEADER_VERSION, outputs->version);
    outputs->symbols_started = false;
}

void listing_line(int line_number, const char *text, int32_t address, int32_t length,
                  const unsigned char *bytes, AsmOutputs *outputs)
{
    FILE *stream = outputs->listing_file;
    if (!stream)
        return;
    std::fprintf(stream, LST_LINE_PREFIX, line_number, as_printed(address));
    for (int32_t i = 0; i < LST_BYTE_COLUMNS; ++i) {
        if (i < length)
            write_byte(stream, bytes, i);
        else
            std::fputs(LST_EMPTY_COLUMN, stream);
    }
    std::fputs(LST_SEPARATOR, stream);
    for (const char *p = text; *p; ++p)
        if (*p != '\r' && *p != '\n')
            std::fputc(*p, stream);
    for (int32_t i = LST_BYTE_COLUMNS; i < length; ++i) {
        if (i % LST_BYTE_COLUMNS == 0)
            std::fputs(LST_CONTINUATION, stream);
        write_byte(stream, bytes, i);
    }
    std::fputc('\n', stream);
}

void listing_symbol(const char *name, int32_t value, int exported, AsmOutputs *outputs)
{
    if (FILE *stream = outputs->listing_file) {
        if (!outputs->symbols_started) {
            std::fputc('\n', stream);
            outputs->symbols_started = true;
        }
        std::fprintf(stream, LST_SYMBOL, as_printed(value), name);
    }
    if (!exported)
        return;
    if (!outputs->export_file) {
        if (!outputs->exp_path || outputs->export_failed)
            return;
        outputs->export_file = open_output(outputs->exp_path, "wt");
        if (!outputs->export_file) {
            outputs->export_failed = true;
            return;
        }
    }
    std::fprintf(outputs->export_file, EXP_LINE, name, as_printed(value));
}

void asm_message_sink(const char *text, AsmOutputs *outputs)
{
    std::fprintf(stderr, SINK_CONSOLE, text);
    if (outputs && outputs->listing_file)
        std::fprintf(outputs->listing_file, SINK_LISTING, text);
}
