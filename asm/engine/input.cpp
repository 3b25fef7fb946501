// The inputs of a run: every regular file that quarn has read as a source,
// an included file or an incbin'd file, and the regular file behind
// standard input, by identity (device and inode), so that links count and
// names do not. The front end asks before an output replaces a file, and
// refuses to write over an input of the run. Only regular files are noted:
// a pipe or a terminal cannot be overwritten by an output.
#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "asm/engine/engine.h"

namespace {

std::vector<SrcFileId> run_inputs;

}  // namespace

void src_note_input(FILE *stream)
{
    struct stat st;
    if (!stream || fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    SrcFileId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    for (const SrcFileId &known : run_inputs)
        if (known.device == id.device && known.inode == id.inode)
            return;
    run_inputs.push_back(id);
}

bool src_is_input(uint64_t device, uint64_t inode)
{
    for (const SrcFileId &known : run_inputs)
        if (known.device == device && known.inode == inode)
            return true;
    return false;
}

void src_forget_inputs()
{
    run_inputs.clear();
    run_inputs.shrink_to_fit();
}
