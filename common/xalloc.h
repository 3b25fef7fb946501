// Allocation helpers shared by every program (quarn's engine and front end,
// zsim, lister, packager, kernelpack). Running out of memory is the one
// fatal condition of these programs: the helpers print "Out of memory (need
// N bytes)", remove the temporary files of the outputs and abort, so
// callers never see a null result for a non-zero size.
#pragma once
#include <cstddef>

// What running out of memory prints, with the size that could not be had:
// the one text of every program, the assembler engine and zsim included.
constexpr const char *XALLOC_MSG_OUT_OF_MEMORY = "Out of memory (need %zu bytes)\n";

// With n == 0 frees p (when not null) and returns null; with p null
// allocates n bytes; otherwise resizes p to n bytes.
void *xmalloc(void *p, size_t n);

// A new string made of its string arguments; the list ends with nullptr.
char *xconcat(const char *first, ...) __attribute__((sentinel));

// A new string holding the first n characters of text.
char *xstrndup(const char *text, size_t n);

// A new copy of text.
char *xstrdup(const char *text);
