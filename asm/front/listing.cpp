// Listing and export files, fed by the engine while a version assembles:
// the listing holds the last pass run. It is opened once per version: a
// file is rewound at the start of every pass; a device, a FIFO or a pipe,
// which cannot be, is written once. A pass before the final one is kept
// unformatted until the assembly is known to end with it (on standard
// output it is not listed at all). It
// gets one line per source line with its address and bytes, then the symbol
// table; exported symbols go to a file of .equ lines created at the first of
// them, when the version has no errors. Messages reach the listing through
// listing_message, in their place among the lines.
#include <cstdio>
#include <cstring>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "asm/z80/tstates.h"
#include "common/version.h"

namespace {

// A message in the listing.
constexpr const char *SINK_LISTING = "*** %s\n";
// The tool-chain's version (common/version.h).
constexpr const char *LST_HEADER_PROGRAM = "Quarn version %s\n";
constexpr const char *LST_HEADER_SOURCE = "Source File: %s\n";
constexpr const char *LST_HEADER_VERSION = "Assembling for ROM version: %s\n\n";
constexpr const char LST_EMPTY_COLUMN[] = "   ";
constexpr const char LST_SEPARATOR[] = "   ";
constexpr const char LST_CONTINUATION[] = "\n              ";
constexpr const char *EXP_LINE = "%-24s .equ 0%lXh\n";
constexpr int LST_BYTE_COLUMNS = 5;

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The most a line number takes in the listing: "-2147483648".
constexpr size_t LINE_NUMBER_ROOM = 11;

// The numbers 0 to 99 as two decimal digits each.
struct DecimalPairs {
    char text[100][2];
};
constexpr DecimalPairs make_decimal_pairs()
{
    DecimalPairs d{};
    for (int i = 0; i < 100; ++i) {
        d.text[i][0] = static_cast<char>('0' + i / 10);
        d.text[i][1] = static_cast<char>('0' + i % 10);
    }
    return d;
}
constexpr DecimalPairs DECIMAL_PAIRS = make_decimal_pairs();

// Writes a line number left-aligned in five columns, like "%-5d", at p
// (room for LINE_NUMBER_ROOM characters) and gives the end.
char *put_left5(char *p, int number)
{
    if (number >= 0) {
        // The usual case: two digits at a time, blanks up to five columns.
        uint32_t value = static_cast<uint32_t>(number);
        size_t n = 1;
        for (uint32_t power = 10; n < 10 && value >= power; power *= 10)
            ++n;
        std::memcpy(p, "     ", 5);
        char *q = p + n;
        while (value >= 100) {
            q -= 2;
            std::memcpy(q, DECIMAL_PAIRS.text[value % 100], 2);
            value /= 100;
        }
        if (value >= 10)
            std::memcpy(q - 2, DECIMAL_PAIRS.text[value], 2);
        else
            q[-1] = static_cast<char>('0' + value);
        return p + (n > 5 ? n : 5);
    }
    char digits[LINE_NUMBER_ROOM];
    size_t n = 0;
    uint32_t magnitude =
        number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (number < 0)
        digits[n++] = '-';
    for (size_t i = n; i-- > 0;)
        *p++ = digits[i];
    for (size_t i = n; i < 5; ++i)
        *p++ = ' ';
    return p;
}

// Every byte as two upper-case hexadecimal digits.
struct HexPairs {
    char text[256][2];
};
constexpr HexPairs make_hex_pairs()
{
    HexPairs h{};
    for (int i = 0; i < 256; ++i) {
        h.text[i][0] = HEX_DIGITS[i >> 4];
        h.text[i][1] = HEX_DIGITS[i & 0xF];
    }
    return h;
}
constexpr HexPairs HEX_PAIRS = make_hex_pairs();

// Listing lines are formatted by hand. When the record brings a buffer of
// its own (the driver's), the text collects there and reaches the stream
// in large writes: before anything else is written to the stream, when the
// stream is closed here, and at listing_flush. Otherwise each line goes to
// the stream in one write as it is finished.
struct LineBuffer {
    AsmOutputs *outputs;
    FILE *stream;
    bool deferred;
    char *data;
    size_t capacity;
    size_t used;
    char local[1024];
    LineBuffer(AsmOutputs *o, FILE *s) : outputs(o), stream(s)
    {
        deferred = o->listing_buffer && o->listing_buffer_size >= sizeof local && s != stdout;
        if (deferred) {
            data = o->listing_buffer;
            capacity = o->listing_buffer_size;
            used = o->listing_pending;
        } else {
            data = local;
            capacity = sizeof local;
            used = 0;
        }
    }
    LineBuffer(const LineBuffer &) = delete;
    LineBuffer &operator=(const LineBuffer &) = delete;
    void flush()
    {
        if (used && std::fwrite(data, 1, used, stream) < used)
            output_write_failed(outputs->run, stream);
        used = 0;
    }
    // The line is complete.
    void finish()
    {
        if (deferred)
            outputs->listing_pending = used;
        else
            flush();
    }
    // Room for n more bytes (n at most the local buffer size).
    char *room(size_t n)
    {
        if (used + n > capacity)
            flush();
        return data + used;
    }
    void put(const char *text, size_t n)
    {
        if (used + n <= capacity) {
            std::memcpy(data + used, text, n);
            used += n;
            return;
        }
        while (n > 0) {
            size_t part = n < sizeof local ? n : sizeof local;
            std::memcpy(room(part), text, part);
            used += part;
            text += part;
            n -= part;
        }
    }
    // The eight hexadecimal digits of a 32-bit value.
    void put_hex8(uint32_t value)
    {
        char *p = room(8);
        for (int i = 0; i < 4; ++i, p += 2)
            std::memcpy(p, HEX_PAIRS.text[(value >> (24 - 8 * i)) & 0xFF], 2);
        used += 8;
    }

    // A text without the carriage returns and line feeds in it. A line read
    // from a source has them only at its end.
    void put_source_text(const char *text)
    {
        size_t n = std::strlen(text);
        while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
            --n;
        if (!std::memchr(text, '\r', n) && !std::memchr(text, '\n', n)) {
            put(text, n);
            return;
        }
        for (size_t i = 0; i < n; ++i)
            if (text[i] != '\r' && text[i] != '\n')
                put(text + i, 1);
    }
    // " %02X" for a byte, or " XX" when the bytes are not known.
    void put_byte(const unsigned char *bytes, int32_t index)
    {
        char *p = room(3);
        p[0] = ' ';
        if (bytes)
            std::memcpy(p + 1, HEX_PAIRS.text[bytes[index]], 2);
        else
            p[1] = p[2] = 'X';
        used += 3;
    }
    // A line number left-aligned in five columns, like "%-5d".
    void put_line_number(int number)
    {
        char *p = room(LINE_NUMBER_ROOM);
        used = static_cast<size_t>(put_left5(p, number) - data);
    }
};

static_assert(sizeof LST_EMPTY_COLUMN - 1 == 3 && sizeof LST_SEPARATOR - 1 == 3,
              "the byte columns are three characters wide");
// The T-states column (-t): a blank and the time, left-aligned: "7", or
// "13/8" for the taken and the other path of a conditional instruction.
constexpr int TSTATES_COLUMN = 7;
constexpr const char *TSTATES_ONE = " %-6lld";
constexpr const char *TSTATES_TWO = " %lld/%lld";

// The five empty byte columns and the separator of a line without bytes.
constexpr char EMPTY_COLUMNS[] = "                  ";
static_assert(sizeof EMPTY_COLUMNS - 1 == 3 * LST_BYTE_COLUMNS + 3, "five columns, a separator");

// A held pass is kept in blocks of this size (a longer record gets a block
// of its own). A record is its kind, for a line the changes of its line
// number and address from the line before (zigzag varints), then its text
// without the line ending, and a NUL.
constexpr size_t HOLD_BLOCK = 1024 * 1024;
constexpr unsigned char HELD_LINE = 'L';
constexpr unsigned char HELD_MESSAGE = 'M';

void put_message(AsmOutputs *outputs, const char *text)
{
    listing_flush(outputs);
    if (std::fprintf(outputs->listing_file, SINK_LISTING, text) < 0)
        output_write_failed(outputs->run, outputs->listing_file);
}

// The time of a line's instruction; false when the line holds none (data,
// a directive, a macro call).
bool instruction_time(AsmLineKind kind, int32_t length, const unsigned char *bytes,
                      Z80Timing *timing)
{
    if (length <= 0 || !bytes || kind != ASM_LINE_INSTRUCTION)
        return false;
    *timing = z80_timing(bytes, static_cast<size_t>(length));
    return timing->length > 0;
}

// The T-states column of a line: the time of its instruction; for a line
// that called a macro or a `rept`, the total of what it expanded to; for
// a `rept`'s body line, its time in a turn; or blanks.
void put_tstates(LineBuffer &out, int line_number, AsmLineKind kind, int32_t length,
                 const unsigned char *bytes, AsmOutputs *outputs)
{
    char field[64];
    int n = 0;
    long long taken = 0, other = 0;
    bool shown = false;
    Z80Timing timing;
    ListingTimes &times = outputs->expanded_times;
    if (instruction_time(kind, length, bytes, &timing)) {
        taken = timing.taken, other = timing.tstates, shown = true;
    } else if (length > 0 && times.any) {
        taken = times.total_taken, other = times.total, shown = true;
    } else if (length == 0) {
        auto found = times.shown.find(line_number);
        if (found != times.shown.end()) {
            taken = found->second.second, other = found->second.first, shown = true;
            times.shown.erase(found);
        }
    }
    if (shown && taken != other)
        n = std::snprintf(field, sizeof field, TSTATES_TWO, taken, other);
    else if (shown)
        n = std::snprintf(field, sizeof field, TSTATES_ONE, other);
    if (n < 0)
        n = 0;
    while (n < TSTATES_COLUMN)
        field[n++] = ' ';
    out.put(field, static_cast<size_t>(n));
}

void put_line(int line_number, const char *text, int32_t address, int32_t length,
              const unsigned char *bytes, AsmLineKind kind, AsmOutputs *outputs)
{
    // "%-5d %08lX", the byte columns, LST_SEPARATOR, the text without its
    // line ending, and the bytes beyond the fifth on continuation lines.
    LineBuffer out(outputs, outputs->listing_file);
    out.put_line_number(line_number);
    out.put(" ", 1);
    out.put_hex8(static_cast<uint32_t>(address));
    if (length == 0 && !outputs->tstates) {
        out.put(EMPTY_COLUMNS, sizeof EMPTY_COLUMNS - 1);
    } else {
        for (int32_t i = 0; i < LST_BYTE_COLUMNS; ++i) {
            if (i < length)
                out.put_byte(bytes, i);
            else
                out.put(LST_EMPTY_COLUMN, 3);
        }
        if (outputs->tstates)
            put_tstates(out, line_number, kind, length, bytes, outputs);
        out.put(LST_SEPARATOR, 3);
    }
    out.put_source_text(text);
    for (int32_t i = LST_BYTE_COLUMNS; i < length; ++i) {
        if (i % LST_BYTE_COLUMNS == 0)
            out.put(LST_CONTINUATION, sizeof LST_CONTINUATION - 1);
        out.put_byte(bytes, i);
    }
    out.put("\n", 1);
    out.finish();
}

void put_header(AsmOutputs *outputs)
{
    FILE *stream = outputs->listing_file;
    std::fprintf(stream, LST_HEADER_PROGRAM, TOOLCHAIN_VERSION);
    std::fprintf(stream, LST_HEADER_SOURCE, outputs->source);
    std::fprintf(stream, LST_HEADER_VERSION, outputs->version);
}

unsigned char *put_varint(unsigned char *p, int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value);
    uint32_t zigzag = (v << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u);
    while (zigzag >= 0x80) {
        *p++ = static_cast<unsigned char>(zigzag | 0x80);
        zigzag >>= 7;
    }
    *p++ = static_cast<unsigned char>(zigzag);
    return p;
}

const unsigned char *get_varint(const unsigned char *p, int32_t *value)
{
    uint32_t zigzag = 0;
    for (int shift = 0;; shift += 7) {
        zigzag |= static_cast<uint32_t>(*p & 0x7F) << shift;
        if (!(*p++ & 0x80))
            break;
    }
    *value = static_cast<int32_t>((zigzag >> 1) ^ (0u - (zigzag & 1)));
    return p;
}

void clear_held(ListingHold &held)
{
    held.blocks.clear();
    held.last_line = held.last_address = 0;
}

// Writes the header of a held pass and formats its lines and messages, in
// order; the rest of the pass is not held.
void release_held(AsmOutputs *outputs)
{
    outputs->listing_holding = false;
    put_header(outputs);
    ListingHold &held = outputs->listing_held;
    int32_t line_number = 0, address = 0;
    for (const ListingHoldBlock &block : held.blocks) {
        const unsigned char *p = block.bytes.get();
        const unsigned char *end = p + block.used;
        while (p < end) {
            unsigned char kind = *p++;
            if (kind == HELD_LINE) {
                int32_t step = 0;
                p = get_varint(p, &step);
                line_number = static_cast<int32_t>(static_cast<uint32_t>(line_number) +
                                                   static_cast<uint32_t>(step));
                p = get_varint(p, &step);
                address = static_cast<int32_t>(static_cast<uint32_t>(address) +
                                               static_cast<uint32_t>(step));
            }
            const char *text = reinterpret_cast<const char *>(p);
            size_t n = std::strlen(text);
            if (kind == HELD_LINE)
                put_line(line_number, text, address, 0, nullptr, ASM_LINE_OTHER, outputs);
            else
                put_message(outputs, text);
            p += n + 1;
        }
    }
    clear_held(held);
}

// Keeps a line (without bytes) or a message of a pass that is held.
void hold(AsmOutputs *outputs, unsigned char kind, int32_t line_number, int32_t address,
          const char *text)
{
    ListingHold &held = outputs->listing_held;
    size_t n = std::strlen(text);
    // The line ending is written anew when the line is formatted.
    if (kind == HELD_LINE)
        while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
            --n;
    size_t room = 1 + 2 * 5 + n + 1;
    if (held.blocks.empty() || held.blocks.back().used + room > held.blocks.back().size) {
        size_t size = room > HOLD_BLOCK ? room : HOLD_BLOCK;
        held.blocks.push_back(
            ListingHoldBlock{std::unique_ptr<unsigned char[]>(new unsigned char[size]), 0, size});
    }
    ListingHoldBlock &block = held.blocks.back();
    unsigned char *start = block.bytes.get() + block.used;
    unsigned char *p = start;
    *p++ = kind;
    if (kind == HELD_LINE) {
        p = put_varint(p, static_cast<int32_t>(static_cast<uint32_t>(line_number) -
                                               static_cast<uint32_t>(held.last_line)));
        p = put_varint(p, static_cast<int32_t>(static_cast<uint32_t>(address) -
                                               static_cast<uint32_t>(held.last_address)));
        held.last_line = line_number;
        held.last_address = address;
    }
    std::memcpy(p, text, n);
    p[n] = '\0';
    block.used += static_cast<size_t>(p + n + 1 - start);
}

}  // namespace

void listing_begin_pass(int, int final, AsmOutputs *outputs)
{
    outputs->jr_candidates.clear();
    listing_flush(outputs);
    // What the last pass held is replaced unseen.
    clear_held(outputs->listing_held);
    outputs->listing_holding = false;
    FILE *stream = outputs->listing_file;
    if (stream && stream != stdout) {
        // The pass overwrites the last one in a file (listing_end cuts off
        // what is left), and is the first written anywhere else, since the
        // passes before were held. A listing whose writing failed keeps the
        // old file and is not written again.
        if (!output_next_pass(outputs->run, stream)) {
            outputs->listing_file = nullptr;
            outputs->listing_failed = true;
            return;
        }
    } else {
        outputs->listing_file = nullptr;
        if (!outputs->lst_path || outputs->listing_failed)
            return;
        stream =
            open_output(outputs->run, outputs->lst_path, "wt", OUTPUT_LISTING, outputs->version);
        if (!stream) {
            outputs->listing_failed = true;
            return;
        }
        if (stream == stdout && !final)
            return;
        outputs->listing_file = stream;
    }
    outputs->listing_holding = !final;
    outputs->symbols_started = false;
    if (!outputs->listing_holding)
        put_header(outputs);
}

void listing_line(int line_number, const char *text, int32_t address, int32_t length,
                  const unsigned char *bytes, AsmLineKind kind, const char *file,
                  AsmOutputs *outputs)
{
    if (outputs->line_hook)
        outputs->line_hook(line_number, text, address, length, kind, file, outputs);
    jr_note_line(outputs, line_number, kind, file, address, length, bytes);
    if (!outputs->listing_file)
        return;
    if (outputs->listing_holding) {
        if (length == 0) {
            hold(outputs, HELD_LINE, line_number, address, text);
            return;
        }
        release_held(outputs);
    }
    ListingTimes &times = outputs->expanded_times;
    if (length > 0 && outputs->tstates) {
        // A `rept` line: the times of its body lines, listed after it.
        times.shown = std::move(times.filling);
        times.filling.clear();
    }
    put_line(line_number, text, address, length, bytes, kind, outputs);
    if (length > 0)
        times.total = times.total_taken = 0, times.any = false;
}

void listing_expanded_line(int rept_line, AsmLineKind kind, int32_t length,
                           const unsigned char *bytes, AsmOutputs *outputs)
{
    Z80Timing timing;
    if (!outputs->tstates || !instruction_time(kind, length, bytes, &timing))
        return;
    ListingTimes &times = outputs->expanded_times;
    times.total += timing.tstates;
    times.total_taken += timing.taken;
    times.any = true;
    if (rept_line >= 0) {
        std::pair<int64_t, int64_t> &line = times.filling[rept_line];
        line.first += timing.tstates;
        line.second += timing.taken;
    }
}

void listing_symbol(const char *name, int32_t value, unsigned flags, AsmOutputs *outputs)
{
    if (outputs->symbol_hook)
        outputs->symbol_hook(name, value, flags, outputs);
    if (outputs->listing_holding)
        release_held(outputs);
    if (FILE *stream = outputs->listing_file) {
        // An empty line before the first symbol, then "%08lX  %s\n".
        LineBuffer out(outputs, stream);
        if (!outputs->symbols_started) {
            out.put("\n", 1);
            outputs->symbols_started = true;
        }
        out.put_hex8(static_cast<uint32_t>(value));
        out.put("  ", 2);
        out.put(name, std::strlen(name));
        out.put("\n", 1);
        out.finish();
    }
    // A version with errors writes no export file, as it writes no program
    // file: its values may be wrong, and a file left at the path by an
    // earlier run stays.
    if (!(flags & ASM_SYMBOL_EXPORTED) || (flags & ASM_SYMBOL_AFTER_ERRORS))
        return;
    if (!outputs->export_file) {
        if (!outputs->exp_path || outputs->export_failed)
            return;
        outputs->export_file =
            open_output(outputs->run, outputs->exp_path, "wt", OUTPUT_EXPORT, outputs->version);
        if (!outputs->export_file) {
            outputs->export_failed = true;
            return;
        }
    }
    if (std::fprintf(outputs->export_file, EXP_LINE, name, asm_hex_value(value)) < 0)
        output_write_failed(outputs->run, outputs->export_file);
}

void listing_message(const char *text, AsmOutputs *outputs)
{
    if (outputs->listing_holding)
        hold(outputs, HELD_MESSAGE, 0, 0, text);
    else
        put_message(outputs, text);
}

void listing_flush(AsmOutputs *outputs)
{
    if (outputs->listing_pending && outputs->listing_file &&
        std::fwrite(outputs->listing_buffer, 1, outputs->listing_pending, outputs->listing_file) <
            outputs->listing_pending)
        output_write_failed(outputs->run, outputs->listing_file);
    outputs->listing_pending = 0;
}

void listing_end(AsmOutputs *outputs)
{
    // The assembly ended with a pass that was held: its lines stay.
    if (outputs->listing_file && outputs->listing_holding)
        release_held(outputs);
    clear_held(outputs->listing_held);
    outputs->listing_holding = false;
    listing_flush(outputs);
    end_output(outputs->run, outputs->listing_file);
    end_output(outputs->run, outputs->export_file);
    outputs->listing_file = nullptr;
    outputs->export_file = nullptr;
}
