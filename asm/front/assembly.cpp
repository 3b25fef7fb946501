// The one way into the assembler: one version of a source assembled in a
// fresh engine context, with quarn's predefined symbols (_QUARN, the -D
// values in order, then the version's), the version's listing and export
// file when their paths are given, and the symbols handed over by the
// engine's own rule. quarn's driver, zsim and the tests all assemble through
// assembly_run; an assembly that is kept answers for its symbols by the
// names a source can write (assembly_find), through the engine's lookup.
#include <memory>
#include <utility>

#include "asm/engine/engine.h"
#include "asm/front/front.h"
#include "common/xalloc.h"

// An assembly and the record its hooks are given, kept after its end when
// asked for, with the run of its own when the request brought none.
struct AssemblyKept {
    AsmOutputs record{};
    AsmContext *context = nullptr;
    SrcRun *own_sources = nullptr;
    AssemblyKept() = default;
    AssemblyKept(const AssemblyKept &) = delete;
    AssemblyKept &operator=(const AssemblyKept &) = delete;
    ~AssemblyKept()
    {
        asm_context_free(context);
        src_run_free(own_sources);
    }
};

void assembly_run(const AssemblyRequest &request, AssemblyResult *result)
{
    auto kept = std::make_shared<AssemblyKept>();
    SrcRun *sources = request.sources;
    if (!sources) {
        sources = kept->own_sources = src_run_new();
        for (const char *dir : request.include_dirs)
            src_add_include_dir(sources, dir);
    }
    AsmOutputs &record = kept->record;
    record.run = request.run;
    record.source = request.source;
    record.version = request.version;
    record.lst_path = request.listing_path;
    record.exp_path = request.export_path;
    record.tstates = request.tstates;
    record.line_hook = request.line_hook;
    record.symbol_hook = request.symbol_hook;
    record.hook_data = request.hook_data;
    record.listing_buffer_size = request.listing_buffer_size;
    if (record.listing_buffer_size)
        record.listing_buffer = static_cast<char *>(xmalloc(nullptr, record.listing_buffer_size));

    AsmContext *ctx = asm_context_new_in(sources, request.flags, &record);
    kept->context = ctx;
    if (request.quarn_symbols)
        asm_define_symbol(ctx, "_QUARN", 1);
    for (const Predefine &p : request.defines)
        asm_define_symbol(ctx, p.name, p.value);
    if (request.quarn_symbols)
        predefined_define_version(ctx, request.version);

    unsigned char *bytes = nullptr;
    asm_assemble(ctx, request.source, &bytes, &result->start, &result->end, &result->passes,
                 &result->errors, &result->warnings);
    result->export_tried = record.export_file || record.export_failed;
    listing_end(&record);
    xmalloc(record.listing_buffer, 0);
    record.listing_buffer = nullptr;
    record.listing_buffer_size = 0;

    result->has_image = bytes != nullptr;
    result->image.clear();
    if (bytes && result->end > result->start)
        result->image.assign(bytes, bytes + (static_cast<int64_t>(result->end) - result->start));
    result->room_end = asm_room_end(ctx);
    result->jr_candidates = std::move(record.jr_candidates);
    // Freed here unless kept (the run of its own goes with it); a kept
    // assembly hands nothing more to the hooks, whose data is the caller's.
    record.line_hook = nullptr;
    record.symbol_hook = nullptr;
    record.hook_data = nullptr;
    result->kept = request.keep ? std::move(kept) : nullptr;
}

bool assembly_find(const AssemblyKept *kept, const char *name, int32_t *value)
{
    return kept && kept->context && asm_symbol_value(kept->context, name, value);
}
