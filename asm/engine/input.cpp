// The inputs of a run: every regular file that quarn has read as a source,
// an included file or an incbin'd file, and the regular file behind
// standard input, by identity (device and inode), so that links count and
// names do not. The front end asks before an output replaces a file, and
// refuses to write over an input of the run. Only regular files are noted:
// a pipe or a terminal cannot be overwritten by an output. Each input is
// kept open until the run forgets its inputs, so that its identity cannot
// pass to another file meanwhile (a file removed by another program keeps
// its inode while it is open); past a few hundred inputs the rest are known
// by identity alone, so that the outputs still have descriptors to open.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "asm/engine/engine.h"
#include "common/fileid.h"

namespace {

struct KnownInput {
    FileId id;
    int kept;  // a descriptor of the file, or -1 when none could be had
};

constexpr size_t MAX_KEPT_OPEN = 256;

std::vector<KnownInput> run_inputs;

}  // namespace

void src_note_input(FILE *stream)
{
    FileId id;
    if (stream && file_id_of_stream(stream, &id) && !src_is_input(id))
        run_inputs.push_back(KnownInput{id, run_inputs.size() < MAX_KEPT_OPEN
                                                ? fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0)
                                                : -1});
}

bool src_is_input(const FileId &id)
{
    for (const KnownInput &known : run_inputs)
        if (file_id_equal(known.id, id))
            return true;
    return false;
}

void src_forget_inputs()
{
    for (const KnownInput &known : run_inputs)
        if (known.kept >= 0)
            close(known.kept);
    run_inputs.clear();
    run_inputs.shrink_to_fit();
}
