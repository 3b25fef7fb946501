// The six listing layouts of one program: ascii81p (a plain transcription
// between start and stop markers), unwrapped (one output line per program
// line), wrapped (the calculator's 16-cell screen rows), two-column (the rows
// with the keystrokes that enter them), html (the same as a table) and
// exact (the transcription in the exact spelling of token.h, which packager
// -t reads back as the same program whatever it holds).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "ti81/read.h"

enum ListingLayout {
    LAYOUT_ASCII81P,
    LAYOUT_UNWRAPPED,
    LAYOUT_WRAPPED,
    LAYOUT_TWO_COLUMN,
    LAYOUT_HTML,
    LAYOUT_EXACT,
};

// How the layouts may be varied: numbered screen rows in the two-column
// and html layouts (a number in front of each row, counted from 1 per
// program; html: a cell of class "prgm-row" and a heading over three
// columns).
struct ListingStyle {
    bool row_numbers = false;
};

// Screen geometry: cells per row, width of the two-column program column.
constexpr int LISTING_ROW_CELLS = 16;
constexpr int LISTING_COLUMN_CELLS = 20;
// An ascii81p line holds at most this many characters between continuations.
constexpr int LISTING_ASCII81P_LINE = 70;

// Writes the heading, the body and the trailer of one program. The title
// (null for none) replaces the default heading and is written unescaped.
void listing_write_program(FILE *out, ListingLayout layout, const char *title, const char *path,
                           const ListedProgram *program, const ListingStyle &style = {});

// The program's name as plain text (the text family), pad spaces at its end
// left out.
std::string listing_name_text(const unsigned char name[8]);

// The start of a complete html page around the html layout's tables: the
// doctype, the title (escaped here), the stylesheet inlined, the body's
// start; and the page's end.
void listing_write_page_head(FILE *out, const std::string &title);
void listing_write_page_tail(FILE *out);
