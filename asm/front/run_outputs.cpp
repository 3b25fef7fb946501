// The output files of a run and the rules that decide which of them reach
// their paths. Each output is written through the staged-file module: "-"
// is standard output, a device or FIFO is written as it is, and every
// other output goes to a temporary file beside its target that
// finish_outputs puts in place once the whole run is done. Until then the
// target keeps its old contents, so a later version that includes it still
// reads what the run started with. An output is refused when its target is
// a file the run has read (standard output included) or the file of an
// earlier output of another kind or version; standard output that is a
// regular file is one of the outputs here, so that a file put in place at
// the end never takes away what was written to it. An output that failed
// at any point keeps the old file. Files are compared by what is at their
// paths at the moment of comparison, never by numbers kept from earlier,
// so that runs writing the same outputs at once do not refuse each other.
// Once the outputs are being put in place, a signal no longer ends the
// run: it ends with its own exit status.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/fileid.h"
#include "common/platform.h"
#include "common/staged_file.h"
#include "common/stdio_name.h"

namespace {

constexpr const char *MSG_IS_INPUT = "%s: is an input of this run; %s not written\n";
constexpr const char *MSG_HELD = "%s: already holds the %s; %s not written\n";

// Names of the output kinds in messages, by OutputKind.
constexpr const char *KIND_NAMES[] = {"listing", "export file", "raw image", "program file",
                                      "typing text"};
static_assert(sizeof KIND_NAMES / sizeof KIND_NAMES[0] == OUTPUT_TEXT + 1,
              "one name per output kind");

// One output of the run (standard output is none of them).
struct RunOutput {
    OutputKind kind;
    std::string version;  // empty for the typing text
    std::string path;     // as given to open_output
    std::string key;      // the target's directory, made canonical, and name
    StagedFile file;
    bool done;  // nothing more is written to it
};

}  // namespace

// The outputs of one run, in the order they were opened, and whether one
// was refused; and the first output written to standard output when that
// is a regular file, with the file's identity.
struct RunOutputs {
    std::vector<std::unique_ptr<RunOutput>> list;
    bool refused = false;
    bool stdout_written = false;
    FileId stdout_id{};
    OutputKind stdout_kind = OUTPUT_LISTING;
    std::string stdout_version;
    std::vector<std::string> placed;  // the keys of the paths finish_outputs put files at
};

namespace {

std::string describe(OutputKind kind, const std::string &version)
{
    std::string text = KIND_NAMES[kind];
    if (!version.empty())
        text += " for " + version;
    return text;
}

RunOutput *find_stream(const QuarnRun *run, const FILE *stream)
{
    for (auto &entry : run->outputs->list)
        if (entry->file.stream && entry->file.stream == stream)
            return entry.get();
    return nullptr;
}

// The target's directory made canonical, and its name: two spellings of
// one path give one key.
std::string key_of(const std::string &target)
{
    std::string canonical;
    if (!plat_canonical_directory(staged_directory_of(target), &canonical))
        return target;
    return canonical + PLAT_SEPARATOR + staged_name_of(target);
}

// Whether two targets are one file now: the same key, or the same file
// under two names (a hard link), asked twice so that a file replaced
// between the two looks-up is not taken for the other.
bool same_target(const RunOutput &a, const std::string &key, const std::string &target)
{
    if (a.key == key)
        return true;
    FileId first, second;
    for (int round = 0; round < 2; ++round) {
        if (!file_id_of_path(a.file.target.c_str(), &first) ||
            !file_id_of_path(target.c_str(), &second) || !file_id_equal(first, second))
            return false;
    }
    return true;
}

// Refuses an output whose target is a file the run has read. True when
// refused.
bool refuse_if_input(QuarnRun *run, const char *shown, const FileId *id, OutputKind kind,
                     const std::string &version)
{
    if (!id || !src_is_input(run->sources, *id))
        return false;
    std::fprintf(stderr, MSG_IS_INPUT, shown, describe(kind, version).c_str());
    run->outputs->refused = true;
    return true;
}

// The identity of the file an output would replace, now; false when there
// is none (nothing there yet, or only the empty file made for a dangling
// link, which nobody has read).
bool target_id(const RunOutput &entry, FileId *id)
{
    return file_id_of_path(entry.file.target.c_str(), id) && !entry.file.placeholder;
}

// Refuses an output whose file an earlier output of the run writes.
void refuse_as_held(QuarnRun *run, const char *shown, OutputKind earlier_kind,
                    const std::string &earlier_version, OutputKind kind, const std::string &version)
{
    std::fprintf(stderr, MSG_HELD, shown, describe(earlier_kind, earlier_version).c_str(),
                 describe(kind, version).c_str());
    run->outputs->refused = true;
}

FILE *open_standard_output(QuarnRun *run, OutputKind kind, const std::string &version)
{
    plat_stdout_text(kind == OUTPUT_LISTING || kind == OUTPUT_EXPORT);
    FileId id;
    bool regular = staged_stdout_id(&id);
    if (refuse_if_input(run, STDOUT_IN_MESSAGES, regular ? &id : nullptr, kind, version))
        return nullptr;
    if (!regular)
        return stdout;
    // An output put in place at the end would replace the file with what
    // was written to standard output in it.
    RunOutputs &outputs = *run->outputs;
    for (auto &entry : outputs.list) {
        FileId target;
        if (staged_is_temp(entry->file) && target_id(*entry, &target) &&
            file_id_equal(target, id)) {
            refuse_as_held(run, STDOUT_IN_MESSAGES, entry->kind, entry->version, kind, version);
            return nullptr;
        }
    }
    if (!outputs.stdout_written) {
        outputs.stdout_written = true;
        outputs.stdout_id = id;
        outputs.stdout_kind = kind;
        outputs.stdout_version = version;
    }
    return stdout;
}

}  // namespace

void quarn_run_begin(QuarnRun *run)
{
    run->sources = src_run_new();
    run->outputs = new RunOutputs;
}

void quarn_run_end(QuarnRun *run)
{
    if (run->outputs)
        for (auto &entry : run->outputs->list)
            staged_discard(&entry->file);
    delete run->outputs;
    src_run_free(run->sources);
    *run = QuarnRun{};
}

FILE *open_output(QuarnRun *run, const char *path, const char *mode, OutputKind kind,
                  const char *version)
{
    std::string version_text = version ? version : "";
    if (std::strcmp(path, STDIO_NAME) == 0)
        return open_standard_output(run, kind, version_text);
    auto &outputs = run->outputs->list;
    // The same output again, such as the typing text's next block: it is
    // still open, or it failed and stays failed.
    for (auto &entry : outputs)
        if (!entry->done && entry->kind == kind && entry->version == version_text &&
            entry->path == path)
            return entry->file.failed ? nullptr : entry->file.stream;

    auto entry = std::make_unique<RunOutput>();
    entry->kind = kind;
    entry->version = version_text;
    entry->path = path;
    entry->done = false;
    if (!staged_open(&entry->file, path, mode[0] == 'a', std::strchr(mode, 't') != nullptr))
        return nullptr;
    if (staged_is_temp(entry->file)) {
        entry->key = key_of(entry->file.target);
        FileId id;
        bool exists = target_id(*entry, &id);
        if (refuse_if_input(run, path, exists ? &id : nullptr, kind, version_text)) {
            staged_discard(&entry->file);
            return nullptr;
        }
        const RunOutputs &all = *run->outputs;
        if (exists && all.stdout_written && file_id_equal(id, all.stdout_id)) {
            refuse_as_held(run, path, all.stdout_kind, all.stdout_version, kind, version_text);
            staged_discard(&entry->file);
            return nullptr;
        }
        for (auto it = outputs.begin(); it != outputs.end(); ++it) {
            RunOutput &earlier = **it;
            if (!staged_is_temp(earlier.file) ||
                !same_target(earlier, entry->key, entry->file.target))
                continue;
            if (earlier.kind != kind || earlier.version != version_text) {
                refuse_as_held(run, path, earlier.kind, earlier.version, kind, version_text);
                staged_discard(&entry->file);
                return nullptr;
            }
            // The same output made again (a version named twice): the
            // new one replaces it.
            staged_discard(&earlier.file);
            outputs.erase(it);
            break;
        }
    }
    FILE *stream = entry->file.stream;
    outputs.push_back(std::move(entry));
    return stream;
}

bool output_is_staged(const QuarnRun *run, const FILE *stream)
{
    const RunOutput *entry = find_stream(run, stream);
    return entry && staged_is_temp(entry->file);
}

bool output_next_pass(QuarnRun *run, FILE *stream)
{
    RunOutput *entry = find_stream(run, stream);
    if (!entry)
        return false;
    return staged_is_temp(entry->file) ? staged_rewind(&entry->file) : staged_check(&entry->file);
}

void output_write_failed(QuarnRun *run, FILE *stream)
{
    if (RunOutput *entry = find_stream(run, stream))
        staged_fail(&entry->file, errno);
}

void end_output(QuarnRun *run, FILE *stream)
{
    if (!stream || stream == stdout)
        return;
    if (RunOutput *entry = find_stream(run, stream)) {
        staged_close(&entry->file);
        entry->done = true;
    }
}

bool close_output(QuarnRun *run, FILE *stream, const char *path, bool ok)
{
    if (stream == stdout) {
        ok = !std::ferror(stream) && ok;
        ok = std::fflush(stream) == 0 && ok;
        if (!ok)
            std::perror(std::strcmp(path, STDIO_NAME) == 0 ? STDOUT_IN_MESSAGES : path);
        return ok;
    }
    RunOutput *entry = find_stream(run, stream);
    if (!entry)
        return false;
    if (!ok)
        staged_fail(&entry->file, 0);
    // The typing text stays open for the next version's block.
    if (entry->kind == OUTPUT_TEXT)
        return staged_check(&entry->file);
    entry->done = true;
    return staged_close(&entry->file);
}

bool finish_outputs(QuarnRun *run)
{
    RunOutputs &outputs = *run->outputs;
    bool ok = !outputs.refused;
    staged_hold_signals();
    for (auto &entry : outputs.list) {
        StagedFile &file = entry->file;
        // A failure seen earlier was counted where it was seen.
        bool counted = file.failed || entry->kind == OUTPUT_LISTING || entry->kind == OUTPUT_EXPORT;
        bool written = staged_close(&file);
        if (!counted)
            ok = written && ok;
        if (!written || !staged_is_temp(file)) {
            staged_discard(&file);
            continue;
        }
        // Files included by a later version become known only now.
        FileId id;
        bool exists = target_id(*entry, &id);
        if (refuse_if_input(run, entry->path.c_str(), exists ? &id : nullptr, entry->kind,
                            entry->version)) {
            staged_discard(&file);
            ok = false;
            continue;
        }
        if (!staged_commit(&file)) {
            ok = false;
            continue;
        }
        outputs.placed.push_back(key_of(entry->path));
    }
    // The run is done with its outputs: it ends with its own status.
    staged_drop_signals();
    std::vector<std::string> placed = std::move(outputs.placed);
    outputs = RunOutputs{};
    outputs.placed = std::move(placed);  // what the note on earlier runs' files asks after
    return ok;
}

bool output_put_in_place(const QuarnRun *run, const char *path)
{
    std::string key = key_of(path);
    for (const std::string &placed : run->outputs->placed)
        if (placed == key)
            return true;
    return false;
}
