// The inputs of a run: every regular file that quarn has read as a source,
// an included file or an incbin'd file, and the regular file behind
// standard input, by identity (device and inode), so that links count and
// names do not. The front end asks before an output replaces a file, and
// refuses to write over an input of the run. Only regular files are noted:
// a pipe or a terminal cannot be overwritten by an output.
#include <cstdio>
#include <vector>

#include "asm/engine/engine.h"
#include "common/fileid.h"

namespace {

std::vector<FileId> run_inputs;

}  // namespace

void src_note_input(FILE *stream)
{
    FileId id;
    if (stream && file_id_of_stream(stream, &id) && !src_is_input(id))
        run_inputs.push_back(id);
}

bool src_is_input(const FileId &id)
{
    for (const FileId &known : run_inputs)
        if (file_id_equal(known, id))
            return true;
    return false;
}

void src_forget_inputs()
{
    run_inputs.clear();
    run_inputs.shrink_to_fit();
}
