// The listing layouts: headings, the ascii81p and unwrapped bodies, and the
// 16-cell screen rows of the wrapped, two-column and html layouts with the
// keystroke column (alpha-lock runs, the Prgm-name shortcut, html classes).
// Everything is written to the output stream; nothing goes to stderr here.
#include "lister/layout.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lister/lister_css.h"
#include "ti81/keys.h"
#include "ti81/prg.h"
#include "ti81/token.h"

namespace {

// State shared by all screen rows of one program.
struct RowState {
    int cell_alternate;  // html class of program cells, alternating per token
    int key_alternate;   // html class of key groups, alternating per token
    int alpha_lock;      // inside an alpha-lock run of the keystroke column
    int row = 0;         // the number of the row being written; 0: rows are not numbered
};

constexpr unsigned char CODE_NAME_SPACE = 0x56;

// The fixed texts of the layouts.
constexpr const char ASCII81P_START[] = "\\START81\\\r\n";
constexpr const char EXACT_START[] = "\\EXACT81\\\r\n";
constexpr const char ASCII81P_NAME[] = "\\NAME=";
constexpr const char ASCII81P_FILE[] = "\r\n\\FILE=";  // then the path, LINE_END
constexpr const char ASCII81P_STOP[] = "\r\n\\STOP81\\\r\n";
// Written before the 71st character of a line and every further 70.
constexpr char ASCII81P_CONTINUATION[5] = {'\\', '#', '\\', '\0', 'F'};
constexpr const char LINE_END[] = "\r\n";
constexpr const char PROGRAM_HEADING[] = "Program: ";
constexpr const char THIN_SPACE[] = "\u2009";
constexpr const char HTML_TABLE_OPEN[] = "<table class=\"prgm-listing\">\n";
constexpr const char HTML_HEADING_OPEN[] = "<tr><th colspan=\"2\">";
constexpr const char HTML_HEADING_OPEN_NUMBERED[] = "<tr><th colspan=\"3\">";
constexpr const char HTML_HEADING_CLOSE[] = "</th></tr>\n";
constexpr const char HTML_TABLE_CLOSE[] = "</table>\n";
constexpr const char HTML_ROW_OPEN[] = "<tr>\n";
constexpr const char HTML_NUMBER_OPEN[] = "<td class=\"prgm-row\">";  // then the number
constexpr const char HTML_NUMBER_CLOSE[] = "</td>\n";
constexpr const char HTML_SCREEN_OPEN[] = "<td class=\"prgm-wrapped\">";
// A row number of the two-column layout, right-aligned, and a space.
constexpr const char TWO_COLUMN_NUMBER[] = "%3d ";
// The complete page (the stylesheet goes between its head and middle).
constexpr const char PAGE_HEAD[] = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>";
constexpr const char PAGE_STYLE[] = "</title>\n<style>\n";
constexpr const char PAGE_BODY[] = "</style>\n</head><body>\n";
constexpr const char PAGE_TAIL[] = "</body></html>\n";
constexpr const char HTML_PROMPT[] = "<tt class=\"cbol\">:</tt>";
constexpr const char HTML_CELL_OPEN[] = "<tt class=\"";  // then the class, HTML_CLASS_CLOSE
constexpr const char HTML_CELL_CLOSE[] = "</tt>";
constexpr const char HTML_SCREEN_CLOSE[] = "</td>";
constexpr const char HTML_KEYS_OPEN[] = "\n<td class=\"prgm-keystrokes\">";
constexpr const char HTML_KEYS_CLOSE[] = "</td></tr>\n";
constexpr const char HTML_GROUP_OPEN[] = "<span class=\"";  // then the class, HTML_CLASS_CLOSE
constexpr const char HTML_CLASS_CLOSE[] = "\">";
constexpr const char HTML_GROUP_CLOSE[] = "</span>";

// Keystroke texts of the keystroke column.
constexpr const char KEYS_SEPARATOR[] = "; ";
constexpr const char KEYS_NAME_SEPARATOR[] = " ";

// The texts of the screen rows, worked out the first time anything is
// listed: for every code its whole display text in the screen family, its
// width in cells and its html cells; and its keystrokes as bracketed groups
// and as html spans of both alternating classes, in full and without the
// "ALPHA " prefix that an alpha-lock run leaves out. A row writes a token's
// text from here whenever the whole token fits on the row.
struct RowTexts {
    int width[256];
    std::string screen[256];
    std::string html_cells[2][256];  // by the cell class alternate
    // Keystroke texts by style: 0 bracketed, 1 and 2 html with the key
    // class alternate 0 and 1.
    std::string keys[3][256];
    std::string keys_in_lock[3][256];  // alpha codes: without "ALPHA "
    std::string alpha_lock[3];
    std::string alpha_unlock[3];
    std::string prgm_name[3];
};

const RowTexts &row_texts();

// Output through a buffer of its own: the layouts write a byte or a few at
// a time, and the stream sees a write only when the buffer is full and
// when the writer is done (each public function below has one).
struct Out {
    FILE *stream;
    const RowTexts &texts;
    size_t used = 0;
    char data[16384];
    explicit Out(FILE *s) : stream(s), texts(row_texts()) {}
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
    void write(const std::string &text) { write(text.data(), text.size()); }
    void put(char c)
    {
        if (used == sizeof data)
            flush();
        data[used++] = c;
    }
    void puts(const char *text) { write(text, std::strlen(text)); }
    void display_byte(unsigned char byte, GlyphFamily family)
    {
        const DisplayRendering &r = token_display_rendering(byte, family);
        if (r.length == 1)
            put(r.text[0]);
        else
            write(r.text, r.length);
    }
};

// Where rows are written without a stream of their own: the row texts are
// built into strings through the same writers.
struct TextOut {
    std::string text;
    void write(const char *t, size_t n) { text.append(t, n); }
    void put(char c) { text.push_back(c); }
    void puts(const char *t) { text.append(t); }
    void display_byte(unsigned char byte, GlyphFamily family)
    {
        const DisplayRendering &r = token_display_rendering(byte, family);
        text.append(r.text, r.length);
    }
};

void list_rows(Out &out, ListingLayout layout, const unsigned char *tokens, size_t length,
               bool numbered);
void print_screen_row(Out &out, ListingLayout layout, const unsigned char *tokens, size_t first,
                      size_t end, int skip, RowState *state);
void print_keystroke_row(Out &out, ListingLayout layout, const unsigned char *tokens, size_t first,
                         size_t end, RowState *state);

template <typename Sink>
void put_display_text(Sink &out, const char *text, GlyphFamily family)
{
    for (; *text; text++)
        out.display_byte(static_cast<unsigned char>(*text), family);
}

// The html class of a token's program cells and of its key groups.
const char *cell_class(unsigned char code, int alternate)
{
    return !token_has_entry(code) ? "ci" : alternate ? "ce" : "co";
}

const char *key_class(unsigned char code, int alternate)
{
    return !token_has_entry(code)    ? "ki"
           : code == PRG_END_OF_LINE ? "keol"
           : alternate               ? "ke"
                                     : "ko";
}

// One program cell of the html layout.
template <typename Sink>
void put_html_cell(Sink &out, const char *cls, unsigned char byte)
{
    out.puts(HTML_CELL_OPEN);
    out.puts(cls);
    out.puts(HTML_CLASS_CLOSE);
    out.display_byte(byte, GLYPH_HTML);
    out.puts(HTML_CELL_CLOSE);
}

// A keystroke text as bracketed (or html span) groups of the class, each a
// run of non-space bytes; spaces are written as they are.
template <typename Sink>
void put_key_groups(Sink &out, ListingLayout layout, const char *cls, const char *keys)
{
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

// Builds the row texts (see RowTexts) with the writers above.
void build_row_texts(RowTexts &t)
{
    // The fixed keystroke texts belong to codes that have an entry and are
    // no line end (alpha codes, Prgm), so only the alternate chooses their
    // class; any such code stands for them here.
    constexpr unsigned char PLAIN_CODE = KEYS_CODE_PRGM;
    for (int style = 0; style < 3; ++style) {
        ListingLayout layout = style == 0 ? LAYOUT_TWO_COLUMN : LAYOUT_HTML;
        int alternate = style == 2;
        auto groups = [&](unsigned char code, const char *keys) {
            TextOut text;
            put_key_groups(text, layout, key_class(code, alternate), keys);
            return text.text;
        };
        for (int c = 0; c < 256; ++c) {
            unsigned char code = static_cast<unsigned char>(c);
            t.keys[style][c] = groups(code, token_keys_text(code));
            if (token_is_alpha(code))
                t.keys_in_lock[style][c] =
                    groups(code, token_keys_text(code) + sizeof TOKEN_ALPHA_PREFIX - 1);
        }
        t.alpha_lock[style] = groups(PLAIN_CODE, KEYS_ALPHA_LOCK);
        t.alpha_unlock[style] = groups(PLAIN_CODE, KEYS_ALPHA_UNLOCK);
        t.prgm_name[style] = groups(PLAIN_CODE, KEYS_PRGM_NAME);
    }
    for (int c = 0; c < 256; ++c) {
        unsigned char code = static_cast<unsigned char>(c);
        const char *display = token_display_text(code);
        t.width[c] = static_cast<int>(std::strlen(display));
        TextOut screen;
        put_display_text(screen, display, GLYPH_SCREEN);
        t.screen[c] = screen.text;
        for (int alternate = 0; alternate < 2; ++alternate) {
            TextOut cells;
            for (const char *p = display; *p; p++)
                put_html_cell(cells, cell_class(code, alternate), static_cast<unsigned char>(*p));
            t.html_cells[alternate][c] = cells.text;
        }
    }
}

const RowTexts &row_texts()
{
    static const RowTexts texts = [] {
        RowTexts t;
        build_row_texts(t);
        return t;
    }();
    return texts;
}

// The program name of the headings: the pad code as a plain space, any
// other code as its display text in the given family.
template <typename Sink>
void put_name_text(Sink &out, const unsigned char name[8], GlyphFamily family)
{
    for (int i = 0; i < 8; i++) {
        if (name[i] == CODE_NAME_SPACE)
            out.put(' ');
        else
            put_display_text(out, token_display_text(name[i]), family);
    }
}

// The ascii81p layout, and the exact layout: the same frame (beginning with
// its own start line), the names and lines in the exact spelling, with a
// break wherever two tokens would run together and an escape for a code
// that has no text of its own.
void write_ascii81p(Out &out, const char *title, const char *path, const ListedProgram *program,
                    bool exact)
{
    if (title) {
        out.puts(title);
        out.puts(LINE_END);
    }
    out.puts(exact ? EXACT_START : ASCII81P_START);
    out.puts(ASCII81P_NAME);
    std::vector<bool> breaks;
    if (exact)
        breaks = token_exact_breaks(program->name, PRG_NAME_SIZE);
    for (size_t i = 0; i < PRG_NAME_SIZE; i++) {
        out.puts(exact ? token_exact_text(program->name[i])
                       : token_ascii81p_text(program->name[i]));
        if (exact && breaks[i])
            out.puts(TOKEN_BREAK);
    }
    out.puts(ASCII81P_FILE);
    out.puts(path);
    out.puts(LINE_END);

    int count = 0;
    auto put_counted = [&out, &count](const char *text) {
        for (const char *p = text; *p; p++) {
            if (count < LISTING_ASCII81P_LINE) {
                count++;
            } else {
                out.write(ASCII81P_CONTINUATION, sizeof ASCII81P_CONTINUATION);
                count = 1;
            }
            out.put(*p);
        }
    };
    size_t line_start = 0;
    for (size_t i = 0; i < program->length; i++) {
        unsigned char code = program->tokens[i];
        if (code == PRG_END_OF_LINE) {
            out.puts(LINE_END);
            count = 0;
            continue;
        }
        if (!exact) {
            put_counted(token_ascii81p_text(code));
            continue;
        }
        // The breaks of a line are worked out at its first token.
        if (i == 0 || program->tokens[i - 1] == PRG_END_OF_LINE) {
            line_start = i;
            size_t end = i;
            while (end < program->length && program->tokens[end] != PRG_END_OF_LINE)
                ++end;
            breaks = token_exact_breaks(program->tokens + i, end - i);
        }
        put_counted(token_exact_text(code));
        if (breaks[i - line_start])
            put_counted(TOKEN_BREAK);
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
        if (code == PRG_END_OF_LINE) {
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

void write_html(Out &out, const char *title, const ListedProgram *program,
                const ListingStyle &style)
{
    out.puts(HTML_TABLE_OPEN);
    out.puts(style.row_numbers ? HTML_HEADING_OPEN_NUMBERED : HTML_HEADING_OPEN);
    if (title) {
        out.puts(title);
    } else {
        out.puts(PROGRAM_HEADING);
        put_name_text(out, program->name, GLYPH_HTML);
    }
    out.puts(HTML_HEADING_CLOSE);
    list_rows(out, LAYOUT_HTML, program->tokens, program->length, style.row_numbers);
    out.puts(HTML_TABLE_CLOSE);
}

// Walks the cells of one screen row: tokens first to end - 1, of which the
// first has skip cells already shown (-1: the row begins a line, and the
// prompt takes its first cell). show(code, text, cells) for each token:
// text null for a token shown whole, else the cells of its display text
// that the row shows (from the skip-th on, up to the row's end). The one
// rule of the screen column, shared by the text and html layouts; gives
// the cells used.
template <typename Show>
int walk_screen_row(const RowTexts &texts, const unsigned char *tokens, size_t first, size_t end,
                    int skip, Show show)
{
    int col = skip == -1 ? 1 : 0;
    if (skip == -1)
        skip = 0;
    for (size_t i = first; i < end; i++) {
        unsigned char code = tokens[i];
        int width = texts.width[code];
        if (skip == 0 && col + width <= LISTING_ROW_CELLS) {
            show(code, nullptr, 0);
            col += width;
            continue;
        }
        const char *text = token_display_text(code) + skip;
        int cells = 0;
        while (col + cells < LISTING_ROW_CELLS && text[cells])
            ++cells;
        show(code, text, cells);
        col += cells;
        skip = 0;
    }
    return col;
}

void print_html_screen_row(Out &out, const unsigned char *tokens, size_t first, size_t end,
                           int skip, RowState *state)
{
    out.puts(HTML_ROW_OPEN);
    if (state->row > 0) {
        out.puts(HTML_NUMBER_OPEN);
        out.puts(std::to_string(state->row).c_str());
        out.puts(HTML_NUMBER_CLOSE);
    }
    out.puts(HTML_SCREEN_OPEN);
    if (skip == -1) {
        out.puts(HTML_PROMPT);
        state->cell_alternate = 0;
    } else {
        // The continued token keeps the class it had on the row before.
        state->cell_alternate ^= 1;
    }
    walk_screen_row(out.texts, tokens, first, end, skip,
                    [&](unsigned char code, const char *text, int cells) {
                        int alternate = state->cell_alternate;
                        state->cell_alternate ^= 1;
                        if (!text) {
                            out.write(out.texts.html_cells[alternate][code]);
                            return;
                        }
                        const char *cls = cell_class(code, alternate);
                        for (int i = 0; i < cells; ++i)
                            put_html_cell(out, cls, static_cast<unsigned char>(text[i]));
                    });
    out.puts(HTML_SCREEN_CLOSE);
}

void listing_write_program(Out &out, ListingLayout layout, const char *title, const char *path,
                           const ListedProgram *program, const ListingStyle &style)
{
    switch (layout) {
    case LAYOUT_ASCII81P: write_ascii81p(out, title, path, program, false); break;
    case LAYOUT_EXACT: write_ascii81p(out, title, path, program, true); break;
    case LAYOUT_UNWRAPPED: write_unwrapped(out, title, program); break;
    case LAYOUT_WRAPPED:
    case LAYOUT_TWO_COLUMN:
        write_text_heading(out, title, program);
        list_rows(out, layout, program->tokens, program->length,
                  style.row_numbers && layout == LAYOUT_TWO_COLUMN);
        out.puts(LINE_END);
        break;
    case LAYOUT_HTML: write_html(out, title, program, style); break;
    }
}

void list_rows(Out &out, ListingLayout layout, const unsigned char *tokens, size_t length,
               bool numbered)
{
    RowState state{0, 0, 0};
    // One screen row and its keystrokes, numbered when asked.
    auto row = [&](size_t first, size_t end, int skip, size_t key_first, size_t key_end) {
        if (numbered)
            state.row++;
        print_screen_row(out, layout, tokens, first, end, skip, &state);
        print_keystroke_row(out, layout, tokens, key_first, key_end, &state);
    };
    size_t first = 0;      // first token shown on the current row
    size_t key_first = 0;  // first token whose keys go on the current row
    int skip = -1;         // cells of the first token already shown
    int col = 1;           // cells used on the current row, prompt included
    for (size_t j = 0; j < length; j++) {
        unsigned char code = tokens[j];
        if (code == PRG_END_OF_LINE) {
            row(first, j, skip, key_first, j + 1);
            first = key_first = j + 1;
            skip = -1;
            col = 1;
            continue;
        }
        int width = out.texts.width[code];
        col += width;
        if (col < LISTING_ROW_CELLS)
            continue;
        // The row is full (exactly or with overflow): token j ends it and
        // whatever of it did not fit begins the next row.
        row(first, j + 1, skip, key_first, j + 1);
        col -= LISTING_ROW_CELLS;
        skip = width - col;
        first = j;
        key_first = j + 1;
    }
    row(first, length, skip, key_first, length);
}

void print_screen_row(Out &out, ListingLayout layout, const unsigned char *tokens, size_t first,
                      size_t end, int skip, RowState *state)
{
    if (layout == LAYOUT_HTML) {
        print_html_screen_row(out, tokens, first, end, skip, state);
        return;
    }
    if (state->row > 0) {
        char number[16];
        int n = std::snprintf(number, sizeof number, TWO_COLUMN_NUMBER, state->row);
        out.write(number, static_cast<size_t>(n));
    }
    if (skip == -1)
        out.put(':');
    int col = walk_screen_row(
        out.texts, tokens, first, end, skip, [&](unsigned char code, const char *text, int cells) {
            if (!text) {
                out.write(out.texts.screen[code]);
                return;
            }
            for (int i = 0; i < cells; ++i)
                out.display_byte(static_cast<unsigned char>(text[i]), GLYPH_SCREEN);
        });
    if (layout == LAYOUT_TWO_COLUMN) {
        constexpr char SPACES[LISTING_COLUMN_CELLS + 1] = "                    ";
        if (col < LISTING_COLUMN_CELLS)
            out.write(SPACES, static_cast<size_t>(LISTING_COLUMN_CELLS - col));
        out.put('\t');
    } else {
        out.puts(LINE_END);
    }
}

void print_keystroke_row(Out &out, ListingLayout layout, const unsigned char *tokens, size_t first,
                         size_t end, RowState *state)
{
    if (layout == LAYOUT_WRAPPED)
        return;
    if (layout == LAYOUT_HTML)
        out.puts(HTML_KEYS_OPEN);
    const RowTexts &t = out.texts;
    auto piece = [&](KeyPiece kind, unsigned char code) {
        int style = layout == LAYOUT_HTML ? 1 + state->key_alternate : 0;
        switch (kind) {
        case KEYS_OF_CODE: out.write(t.keys[style][code]); break;
        case KEYS_OF_CODE_IN_LOCK: out.write(t.keys_in_lock[style][code]); break;
        case KEYS_LOCK: out.write(t.alpha_lock[style]); break;
        case KEYS_UNLOCK: out.write(t.alpha_unlock[style]); break;
        case KEYS_BEFORE_NAME: out.write(t.prgm_name[style]); break;
        }
    };
    auto after = [&](size_t k, bool before_name) {
        state->key_alternate = tokens[k] == PRG_END_OF_LINE ? 0 : !state->key_alternate;
        if (k + 1 != end) {
            if (before_name)
                out.write(KEYS_NAME_SEPARATOR, sizeof KEYS_NAME_SEPARATOR - 1);
            else
                out.write(KEYS_SEPARATOR, sizeof KEYS_SEPARATOR - 1);
        }
    };
    keys_walk(tokens, first, end, &state->alpha_lock, piece, after);
    if (layout == LAYOUT_HTML)
        out.puts(HTML_KEYS_CLOSE);
    else
        out.puts(LINE_END);
}

}  // namespace

void listing_write_program(FILE *out, ListingLayout layout, const char *title, const char *path,
                           const ListedProgram *program, const ListingStyle &style)
{
    Out o(out);
    listing_write_program(o, layout, title, path, program, style);
}

std::string listing_name_text(const unsigned char name[8])
{
    TextOut text;
    put_name_text(text, name, GLYPH_TEXT);
    size_t end = text.text.find_last_not_of(' ');
    text.text.erase(end == std::string::npos ? 0 : end + 1);
    return text.text;
}

void listing_write_page_head(FILE *out, const std::string &title)
{
    Out o(out);
    o.puts(PAGE_HEAD);
    for (char c : title) {
        switch (c) {
        case '&': o.puts("&amp;"); break;
        case '<': o.puts("&lt;"); break;
        case '>': o.puts("&gt;"); break;
        default: o.put(c); break;
        }
    }
    o.puts(PAGE_STYLE);
    o.puts(LISTER_CSS);
    o.puts(PAGE_BODY);
}

void listing_write_page_tail(FILE *out)
{
    Out o(out);
    o.puts(PAGE_TAIL);
}
