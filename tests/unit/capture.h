// What the code under test writes to standard error or standard output,
// caught for a test: capture_begin points the stream's descriptor at a
// scratch file (platform.h: binary, so that the bytes are read back as
// written on every system), capture_end puts the stream back and hands over
// the bytes written meanwhile. One capture per stream at a time. And what a
// function writes to a stream it is given: capture_written.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/platform.h"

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
    slot.file = plat_scratch_stream();
    slot.saved = dup(fileno(stream));
    if (!slot.file || slot.saved < 0 || dup2(fileno(slot.file), fileno(stream)) < 0) {
        std::perror("capture_begin");
        std::abort();
    }
}

// Everything written to a scratch stream, which is closed.
inline std::string capture_read_back(FILE *file)
{
    std::string text;
    std::rewind(file);
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        text.append(block, n);
    std::fclose(file);
    return text;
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
    std::string text = capture_read_back(slot.file);
    slot = StreamCapture{};
    return text;
}

// The bytes write(stream) writes to a scratch stream it is given.
template <typename Write>
std::string capture_written(Write &&write)
{
    FILE *stream = plat_scratch_stream();
    if (!stream) {
        std::perror("capture_written");
        std::abort();
    }
    write(stream);
    return capture_read_back(stream);
}
