// The listing layouts: headings, the ascii81p and unwrapped bodies, and the
// 16-cell screen rows of the wrapped, two-column and html layouts with the
// keystroke column (alpha-lock runs, the Prgm-name shortcut, html classes).
// Everything is written to the output stream; nothing goes to stderr here.
#include "lister/layout.h"

#include <cstring>

#include "lister/token.h"

namespace {

constexpr unsigned char CODE_PRGM = 0x07;
constexpr unsigned char CODE_END_OF_LINE = 0xEC;
constexpr unsigned char CODE_NAME_SPACE = 0x56;

// The fixed texts of the layouts.
constexpr const char ASCII81P_START[] = "\\START81\\\r\n";
constexpr const char ASCII81P_NAME[] = "\\NAME=";
constexpr const char ASCII81P_FILE[] = "\r\n\\FILE=";   // then the path, LINE_END
constexpr const char ASCII81P_STOP[] = "\r\n\\STOP81\\\r\n";
// Written before the 71st character of a line and every further 70.
constexpr char ASCII81P_CONTINUATION[5] = {'\\', '#', '\\', '\0', 'F'};
constexpr const char LINE_END[] = "\r\n";
constexpr const char PROGRAM_HEADING[] = "Program: ";
constexpr const char THIN_SPACE[] = "\u2009";
constexpr const char HTML_TABLE_OPEN[] = "<table class=\"prgm-listing\">\n";
constexpr const char HTML_HEADING_OPEN[] = "<tr><th colspan=\"2\">";
constexpr const char HTML_HEADING_CLOSE[] = "</th></tr>\n";
constexpr const char HTML_TABLE_CLOSE[] = "</table>\n";
constexpr const char HTML_SCREEN_OPEN[] = "<tr>\n<td class=\"prgm-wrapped\">";
constexpr const char HTML_PROMPT[] = "<tt class=\"cbol\">:</tt>";
constexpr const char HTML_CELL_OPEN[] = "<tt class=\"";   // then the class, HTML_CLASS_CLOSE
constexpr const char HTML_CELL_CLOSE[] = "</tt>";
constexpr const char HTML_SCREEN_CLOSE[] = "</td>";
constexpr const char HTML_KEYS_OPEN[] = "\n<td class=\"prgm-keystrokes\">";
constexpr const char HTML_KEYS_CLOSE[] = "</td></tr>\n";
constexpr const char HTML_GROUP_OPEN[] = "<span class=\"";   // then the class, HTML_CLASS_CLOSE
constexpr const char HTML_CLASS_CLOSE[] = "\">";
constexpr const char HTML_GROUP_CLOSE[] = "</span>";

// Keystroke texts of the keystroke column.
constexpr const char KEYS_PRGM_NAME[] = "PRGM \u2190";  // Prgm before a name
constexpr const char KEYS_ALPHA_LOCK[] = "2nd ";
constexpr const char KEYS_ALPHA_UNLOCK[] = " ALPHA";
constexpr const char KEYS_SEPARATOR[] = "; ";
constexpr const char KEYS_NAME_SEPARATOR[] = " ";

// Output through a buffer of its own: the layouts write a byte or a few at
// a time, and the stream sees a write only when the buffer is full and
// when the writer is done (each public function below has one).
struct Out {
    FILE *stream;
    size_t used = 0;
    char data[16384];
    explicit Out(FILE *s) : stream(s) {}
    ~Out() { flush(); }
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;
    void flush()
    {
        if (used)
            std::fwrite(data, 1, used, stream);
        used = 0;
    }
    void write(const char *text, size_t n)
    {
        if (used + n > sizeof data) {
            flush();
            if (n > sizeof data) {
                std::fwrite(text, 1, n, stream);
                return;
            }
        }
        std::memcpy(data + used, text, n);
        used += n;
    }
    void put(char c)
    {
        if (used == sizeof data)
            flush();
        data[used++] = c;
    }
    void puts(const char *text) { write(text, std::strlen(text)); }
    template <size_t N>
    void puts(const char (&text)[N])
    {
        write(text, N - 1);
    }
    void display_byte(unsigned char byte, GlyphFamily family)
    {
        const DisplayRendering &r = token_display_rendering(byte, family);
        if (r.length == 1)
            put(r.text[0]);
        else
            write(r.text, r.length);
    }
};

void list_rows(Out &out, ListingLayout layout, const unsigned char *tokens, size_t length);
void print_screen_row(Out &out, ListingLayout layout, const unsigned char *tokens, size_t first,
                      size_t end, int skip, RowState *state);
void print_keystroke_row(Out &out, ListingLayout layout, const unsigned char *tokens,
                         size_t first, size_t end, RowState *state);
void print_key_groups(Out &out, ListingLayout layout, unsigned char code, const char *keys,
                      int alternate);

// A code that can be a program name after Prgm: A-Z, theta, 0-9.
bool is_program_name_code(unsigned char code)
{
    return (code >= 0x59 && code <= 0x73) || (code >= 0x10 && code <= 0x19);
}

int display_width(unsigned char code)
{
    return static_cast<int>(std::strlen(token_display_text(code)));
}

void put_display_text(Out &out, const char *text, GlyphFamily family)
{
    for (; *text; text++)
        out.display_byte(static_cast<unsigned char>(*text), family);
}

// The program name of the headings: the pad code as a plain space, any
// other code as its display text in the given family.
void put_name_text(Out &out, const unsigned char name[8], GlyphFamily family)
{
    for (int i = 0; i < 8; i++) {
        if (name[i] == CODE_NAME_SPACE)
            out.put(' ');
        else
            put_display_text(out, token_display_text(name[i]), family);
    }
}

void write_ascii81p(Out &out, const char *title, const char *path,
                    const ListedProgram *program)
{
    if (title) {
        out.puts(title);
        out.puts(LINE_END);
    }
    out.puts(ASCII81P_START);
    out.puts(ASCII81P_NAME);
    for (int i = 0; i < 8; i++)
        out.puts(token_ascii81p_text(program->name[i]));
    out.puts(ASCII81P_FILE);
    out.puts(path);
    out.puts(LINE_END);

    int count = 0;
    for (size_t i = 0; i < program->length; i++) {
        unsigned char code = program->tokens[i];
        if (code == CODE_END_OF_LINE) {
            out.puts(LINE_END);
            count = 0;
            continue;
        }
        for (const char *p = token_ascii81p_text(code); *p; p++) {
            if (count < LISTING_ASCII81P_LINE) {
                count++;
            } else {
                out.write(ASCII81P_CONTINUATION, sizeof ASCII81P_CONTINUATION);
                count = 1;
            }
            out.put(*p);
        }
    }
    out.puts(ASCII81P_STOP);
}

void write_text_heading(Out &out, const char *title, const ListedProgram *program)
{
    if (title) {
        out.puts(title);
    } else {
        out.puts(PROGRAM_HEADING);
        put_name_text(out, program->name, GLYPH_TEXT);
    }
    out.puts(LINE_END);
    out.puts(LINE_END);
}

void write_unwrapped(Out &out, const char *title, const ListedProgram *program)
{
    write_text_heading(out, title, program);
    out.put(':');
    for (size_t i = 0; i < program->length; i++) {
        unsigned char code = program->tokens[i];
        if (code == CODE_END_OF_LINE) {
            out.puts(LINE_END);
            out.put(':');
        } else {
            out.puts(THIN_SPACE);
            put_display_text(out, token_display_text(code), GLYPH_TEXT);
        }
    }
    out.puts(LINE_END);
    out.puts(LINE_END);
}

void write_html(Out &out, const char *title, const ListedProgram *program)
{
    out.puts(HTML_TABLE_OPEN);
    out.puts(HTML_HEADING_OPEN);
    if (title) {
        out.puts(title);
    } else {
        out.puts(PROGRAM_HEADING);
        put_name_text(out, program->name, GLYPH_HTML);
    }
    out.puts(HTML_HEADING_CLOSE);
    list_rows(out, LAYOUT_HTML, program->tokens, program->length);
    out.puts(HTML_TABLE_CLOSE);
}

void print_html_screen_row(Out &out, const unsigned char *tokens, size_t first,
                           size_t end, int skip, RowState *state)
{
    out.puts(HTML_SCREEN_OPEN);
    int col;
    if (skip == -1) {
        out.puts(HTML_PROMPT);
        state->cell_alternate = 0;
        col = 1;
        skip = 0;
    } else {
        // The continued token keeps the class it had on the row before.
        col = 0;
        state->cell_alternate ^= 1;
    }
    for (size_t i = first; i < end; i++) {
        unsigned char code = tokens[i];
        const char *cls = !token_has_entry(code) ? "ci" : state->cell_alternate ? "ce" : "co";
        state->cell_alternate ^= 1;
        const char *text = token_display_text(code) + skip;
        for (; col < LISTING_ROW_CELLS && *text; text++) {
            out.puts(HTML_CELL_OPEN);
            out.puts(cls);
            out.puts(HTML_CLASS_CLOSE);
            col++;
            out.display_byte(static_cast<unsigned char>(*text), GLYPH_HTML);
            out.puts(HTML_CELL_CLOSE);
        }
        skip = 0;
    }
    out.puts(HTML_SCREEN_CLOSE);
}

void listing_write_program(Out &out, ListingLayout layout, const char *title,
                           const char *path, const ListedProgram *program)
{
    switch (layout) {
    case LAYOUT_ASCII81P:
        write_ascii81p(out, title, path, program);
        break;
    case LAYOUT_UNWRAPPED:
        write_unwrapped(out, title, program);
        break;
    case LAYOUT_WRAPPED:
    case LAYOUT_TWO_COLUMN:
        write_text_heading(out, title, program);
        list_rows(out, layout, program->tokens, program->length);
        out.puts(LINE_END);
        break;
    case LAYOUT_HTML:
        write_html(out, title, program);
        break;
    }
}

void list_rows(Out &out, ListingLayout layout, const unsigned char *tokens,
               size_t length)
{
    RowState state{0, 0, 0};
    size_t first = 0;      // first token shown on the current row
    size_t key_first = 0;  // first token whose keys go on the current row
    int skip = -1;         // cells of the first token already shown
    int col = 1;           // cells used on the current row, prompt included
    for (size_t j = 0; j < length; j++) {
        unsigned char code = tokens[j];
        if (code == CODE_END_OF_LINE) {
            print_screen_row(out, layout, tokens, first, j, skip, &state);
            print_keystroke_row(out, layout, tokens, key_first, j + 1, &state);
            first = key_first = j + 1;
            skip = -1;
            col = 1;
            continue;
        }
        int width = display_width(code);
        col += width;
        if (col < LISTING_ROW_CELLS)
            continue;
        // The row is full (exactly or with overflow): token j ends it and
        // whatever of it did not fit begins the next row.
        print_screen_row(out, layout, tokens, first, j + 1, skip, &state);
        print_keystroke_row(out, layout, tokens, key_first, j + 1, &state);
        col -= LISTING_ROW_CELLS;
        skip = width - col;
        first = j;
        key_first = j + 1;
    }
    print_screen_row(out, layout, tokens, first, length, skip, &state);
    print_keystroke_row(out, layout, tokens, key_first, length, &state);
}

void print_screen_row(Out &out, ListingLayout layout,
                      const unsigned char *tokens, size_t first, size_t end,
                      int skip, RowState *state)
{
    if (layout == LAYOUT_HTML) {
        print_html_screen_row(out, tokens, first, end, skip, state);
        return;
    }
    int col = 0;
    if (skip == -1) {
        out.put(':');
        col = 1;
        skip = 0;
    }
    for (size_t i = first; i < end; i++) {
        const char *text = token_display_text(tokens[i]) + skip;
        for (; col < LISTING_ROW_CELLS && *text; text++, col++)
            out.display_byte(static_cast<unsigned char>(*text), GLYPH_SCREEN);
        skip = 0;
    }
    if (layout == LAYOUT_TWO_COLUMN) {
        for (; col < LISTING_COLUMN_CELLS; col++)
            out.put(' ');
        out.put('\t');
    } else {
        out.puts(LINE_END);
    }
}

void print_keystroke_row(Out &out, ListingLayout layout,
                         const unsigned char *tokens, size_t first,
                         size_t end, RowState *state)
{
    if (layout == LAYOUT_WRAPPED)
        return;
    if (layout == LAYOUT_HTML)
        out.puts(HTML_KEYS_OPEN);
    for (size_t k = first; k < end; k++) {
        unsigned char code = tokens[k];
        unsigned char next = tokens[k + 1];
        const char *separator = KEYS_SEPARATOR;
        const char *keys;
        if (code == CODE_PRGM && is_program_name_code(next)) {
            keys = KEYS_PRGM_NAME;
            separator = KEYS_NAME_SEPARATOR;
        } else {
            keys = token_keys_text(code);
        }
        if (token_is_alpha(code)) {
            if (state->alpha_lock) {
                keys += sizeof TOKEN_ALPHA_PREFIX - 1;
            } else if (token_is_alpha(next) && token_is_alpha(tokens[k + 2])) {
                print_key_groups(out, layout, code, KEYS_ALPHA_LOCK, state->key_alternate);
                state->alpha_lock = 1;
            }
        }
        print_key_groups(out, layout, code, keys, state->key_alternate);
        if (state->alpha_lock && !token_is_alpha(next)) {
            // Keys that begin with 2nd leave alpha lock by themselves, and
            // nothing needs typing after the line or the program ends.
            bool leaves_lock = next == CODE_END_OF_LINE || next == 0 ||
                token_keys_begin_with_second(next);
            if (!leaves_lock)
                print_key_groups(out, layout, code, KEYS_ALPHA_UNLOCK, state->key_alternate);
            state->alpha_lock = 0;
        }
        state->key_alternate = code == CODE_END_OF_LINE ? 0 : !state->key_alternate;
        if (k + 1 != end)
            out.puts(separator);
    }
    if (layout == LAYOUT_HTML)
        out.puts(HTML_KEYS_CLOSE);
    else
        out.puts(LINE_END);
}

void print_key_groups(Out &out, ListingLayout layout, unsigned char code,
                      const char *keys, int alternate)
{
    const char *cls = !token_has_entry(code) ? "ki"
                    : code == CODE_END_OF_LINE ? "keol"
                    : alternate ? "ke" : "ko";
    // Each run of non-space bytes is one group; spaces go out as they are.
    for (const char *p = keys; *p;) {
        if (*p == ' ') {
            out.put(' ');
            ++p;
            continue;
        }
        const char *run = p;
        while (*p && *p != ' ')
            ++p;
        if (layout == LAYOUT_HTML) {
            out.puts(HTML_GROUP_OPEN);
            out.puts(cls);
            out.puts(HTML_CLASS_CLOSE);
        } else {
            out.put('[');
        }
        out.write(run, static_cast<size_t>(p - run));
        if (layout == LAYOUT_HTML)
            out.puts(HTML_GROUP_CLOSE);
        else
            out.put(']');
    }
}

}  // namespace

void listing_write_program(FILE *out, ListingLayout layout, const char *title,
                           const char *path, const ListedProgram *program)
{
    Out o(out);
    listing_write_program(o, layout, title, path, program);
}

void list_rows(FILE *out, ListingLayout layout, const unsigned char *tokens, size_t length)
{
    Out o(out);
    list_rows(o, layout, tokens, length);
}

void print_screen_row(FILE *out, ListingLayout layout, const unsigned char *tokens,
                      size_t first, size_t end, int skip, RowState *state)
{
    Out o(out);
    print_screen_row(o, layout, tokens, first, end, skip, state);
}

void print_keystroke_row(FILE *out, ListingLayout layout, const unsigned char *tokens,
                         size_t first, size_t end, RowState *state)
{
    Out o(out);
    print_keystroke_row(o, layout, tokens, first, end, state);
}

void print_key_groups(FILE *out, ListingLayout layout, unsigned char code, const char *keys,
                      int alternate)
{
    Out o(out);
    print_key_groups(o, layout, code, keys, alternate);
}
