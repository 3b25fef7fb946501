// Where the engine's messages go: every diagnostic of an assembly is
// printed on standard error and, while a listing is open, written into the
// listing after the lines before it, marked with "*** ". A message that an
// earlier version of the same run has printed already is written into the
// listing only, and so are the notes on it: one mistake is shown once on
// the console however many versions meet it.
#include <cstdio>
#include <cstring>

#include "asm/engine/engine.h"
#include "asm/front/front.h"

namespace {

// Whether the message is to be shown on standard error, remembering it for
// the versions after this one.
bool message_is_shown(const char *text, AsmOutputs *outputs)
{
    if (!outputs || !outputs->run)
        return true;
    QuarnRun *run = outputs->run;
    auto [entry, fresh] = run->messages_shown.try_emplace(text, run->version_number);
    bool shown = fresh || entry->second == run->version_number;
    run->last_message_hidden = !shown;
    return shown;
}

void deliver(const char *text, AsmOutputs *outputs, bool shown)
{
    if (shown)
        std::fprintf(stderr, "%s\n", text);
    if (outputs && outputs->listing_file)
        listing_message(text, outputs);
}

}  // namespace

void asm_message_sink(const char *text, AsmOutputs *outputs)
{
    deliver(text, outputs, message_is_shown(text, outputs));
}

void asm_note_sink(const char *text, AsmOutputs *outputs)
{
    deliver(text, outputs, !(outputs && outputs->run && outputs->run->last_message_hidden));
}

void asm_print_sink(const char *text, AsmOutputs *outputs) { deliver(text, outputs, true); }
