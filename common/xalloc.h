// Allocation helpers shared by quarn's front end, lister and packager.
// Running out of memory is the one fatal condition of these programs: the
// helpers print "Out of memory (need N bytes)" and abort, so callers never
// see a null result for a non-zero size.
#pragma once
#include <cstddef>

// What running out of memory prints, with the size that could not be had:
// the one text of every program. The assembler engine writes its kind,
// "Error: ", before it (asm_out_of_memory).
constexpr const char *XALLOC_MSG_OUT_OF_MEMORY = "Out of memory (need %zu bytes)\n";

// Whether a message is that text, at its start or after the one word and
// ": " of its kind ("Error: "): such a message is shown whatever else a
// program does with its messages, and nothing is allocated for it.
bool xalloc_is_out_of_memory(const char *text);

// With n == 0 frees p (when not null) and returns null; with p null
// allocates n bytes; otherwise resizes p to n bytes.
void *xmalloc(void *p, size_t n);

// A new string made of its string arguments; the list ends with nullptr.
char *xconcat(const char *first, ...) __attribute__((sentinel));

// A new string holding the first n characters of text.
char *xstrndup(const char *text, size_t n);

// A new copy of text.
char *xstrdup(const char *text);
