// What the code under test writes to standard error or standard output,
// caught for a test: capture_begin points the stream's descriptor at a
// temporary file, capture_end puts the stream back and hands over the bytes
// written meanwhile. One capture per stream at a time.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct StreamCapture {
    FILE *file = nullptr;  // the temporary file the stream writes into
    int saved = -1;        // a duplicate of the stream's own descriptor
};

inline StreamCapture &capture_slot(FILE *stream)
{
    static StreamCapture out, err;
    return stream == stdout ? out : err;
}

inline void capture_begin(FILE *stream)
{
    StreamCapture &slot = capture_slot(stream);
    if (slot.file) {
        std::fputs("capture_begin: the stream is captured already\n", stderr);
        std::abort();
    }
    std::fflush(stream);
    slot.file = std::tmpfile();
    slot.saved = dup(fileno(stream));
    if (!slot.file || slot.saved < 0 || dup2(fileno(slot.file), fileno(stream)) < 0) {
        std::perror("capture_begin");
        std::abort();
    }
}

inline std::string capture_end(FILE *stream)
{
    StreamCapture &slot = capture_slot(stream);
    if (!slot.file) {
        std::fputs("capture_end: the stream is not captured\n", stderr);
        std::abort();
    }
    std::fflush(stream);
    dup2(slot.saved, fileno(stream));
    close(slot.saved);
    std::string text;
    std::rewind(slot.file);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, slot.file)) > 0;)
        text.append(block, n);
    std::fclose(slot.file);
    slot = StreamCapture{};
    return text;
}
