// The files a run leaves from earlier runs: when a version is not written
// (it had errors) or an output of the run is not (refused, failed, or
// stopped by the RAM check), an earlier file at its path stays as it was,
// and a note at the end of the run names it, so that an old program file
// or typing text is not taken for the new one. Nothing is removed. The
// paths looked at are those of the run's outputs: the raw image or program
// file of every set written, and of every set a version that was not
// written could have been part of (its own name, the names it shares with
// others, "ANY"); the typing text, stale only when no block of it was
// written; every version's listing, and its export file when the version
// had errors or its export file was tried. A path names a stale file when
// a regular file is there that the run neither put in place nor read, and
// that is not the run's standard output.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/staged_file.h"
#include "common/stdio_name.h"
#include "common/xalloc.h"

namespace {

constexpr const char *NOTE_STALE = "%s: note: %s is from an earlier run and was left as it was\n";

// Up to this many versions, every set that a version not written could have
// been part of is looked at; a longer list looks at each such version's own
// name and at the name of the whole list.
constexpr size_t ALL_SETS_LIMIT = 10;

// The names of the sets that the versions not written could have been
// written under.
std::vector<std::string> unwritten_set_names(const std::vector<StaleVersion> &versions,
                                             bool defaulted)
{
    std::vector<std::string> names;
    size_t n = versions.size();
    auto name_of = [&](auto member) {
        std::vector<std::string> members;
        for (size_t i = 0; i < n; ++i)
            if (member(i))
                members.push_back(versions[i].name);
        return versions_set_of(std::move(members), defaulted).name;
    };
    if (n <= ALL_SETS_LIMIT) {
        for (unsigned long set = 1; set < (1UL << n); ++set) {
            auto member = [set](size_t i) { return (set >> i) & 1; };
            bool unwritten = false;
            for (size_t i = 0; i < n; ++i)
                unwritten = unwritten || (member(i) && versions[i].failed);
            if (unwritten)
                names.push_back(name_of(member));
        }
        return names;
    }
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        if (!versions[i].failed)
            continue;
        any = true;
        names.push_back(name_of([i](size_t k) { return k == i; }));
    }
    if (any)
        names.push_back(name_of([](size_t) { return true; }));
    return names;
}

struct StaleFiles {
    const QuarnRun *run;
    const char *program;
    std::vector<FileId> named;  // each file is named once
};

// Names the file at path when it is one the run left from an earlier run.
void note_if_stale(StaleFiles &files, const char *path)
{
    PlatMode mode = 0;
    FileId id;
    if (std::strcmp(path, STDIO_NAME) == 0 || plat_kind_of_path(path, &mode) != PLAT_REGULAR ||
        !file_id_of_path(path, &id) || output_put_in_place(files.run, path) ||
        src_is_input(files.run->sources, id))
        return;
    // Standard output redirected to the file is this run's, whatever it holds.
    FileId out;
    if (staged_stdout_id(&out) && file_id_equal(out, id))
        return;
    for (const FileId &named : files.named)
        if (file_id_equal(named, id))
            return;
    files.named.push_back(id);
    std::fprintf(stderr, NOTE_STALE, files.program, path);
}

void note_set_outputs(StaleFiles &files, const OutputSettings &settings, const char *name,
                      const char *text_path)
{
    if (settings.mode & OUT_BIN) {
        char *path =
            make_output_path(output_name_source(settings), settings.output_path, name, "bin");
        note_if_stale(files, path);
        xmalloc(path, 0);
    }
    if (settings.mode & OUT_PRG) {
        char *path = output_program_path(settings, name, text_path);
        note_if_stale(files, path);
        xmalloc(path, 0);
    }
}

}  // namespace

void stale_print_notes(const char *program, const OutputSettings &settings,
                       const std::vector<StaleVersion> &versions, bool defaulted,
                       const VersionSet *sets, const VersionImage *images, size_t count)
{
    StaleFiles files{settings.run, program, {}};
    // The sets written, and those the versions not written could have made.
    std::vector<const char *> written;
    for (size_t i = 0; i < count; ++i)
        if (images[i].bytes)
            written.push_back(sets[i].name.c_str());
    std::vector<std::string> unwritten = unwritten_set_names(versions, defaulted);
    std::vector<const char *> every = written;
    for (const std::string &name : unwritten)
        every.push_back(name.c_str());
    char *text_written = output_text_path(settings, written.data(), written.size());
    char *text_every = output_text_path(settings, every.data(), every.size());

    for (const char *name : written)
        note_set_outputs(files, settings, name, text_written);
    for (const std::string &name : unwritten)
        note_set_outputs(files, settings, name.c_str(), text_every);
    if (settings.mode & OUT_TEXT) {
        note_if_stale(files, text_written);
        note_if_stale(files, text_every);
    }
    for (const StaleVersion &version : versions) {
        note_if_stale(files, version.listing.c_str());
        if (!version.export_path.empty())
            note_if_stale(files, version.export_path.c_str());
    }
    xmalloc(text_written, 0);
    xmalloc(text_every, 0);
}
