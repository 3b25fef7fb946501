// Fuzz target: zsim on random code. The first byte chooses the memory
// model, a start offset and whether checks may run; the rest is the image
// (at C000h, or 0100h in the CP/M model), run for at most 20000 T-states
// with a stub and a breakpoint in place. The same bytes are also decoded
// as a typed encoding.
#include <cstdint>
#include <memory>

#include "ti81/typed.h"
#include "zsim/load.h"
#include "zsim/run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 0x4000)
        return 0;
    unsigned state = data[0];
    LoadedProgram program;
    program.bytes.assign(data + 1, data + size);
    RunSettings settings;
    settings.model = (state & 1) ? RUN_CPM : RUN_TI81;
    settings.limit = 20000;
    settings.stubs.push_back(RunStub{0x0A12, {RunAssign{"a", 5}, RunAssign{"hl", 0xC000}}});
    settings.breakpoints.push_back(RunBreak{0xC100});
    program.origin = settings.model == RUN_CPM ? RUN_CPM_ORIGIN : RUN_RAM_START;
    auto machine = std::make_unique<RunMachine>();
    uint16_t start = static_cast<uint16_t>(program.origin + ((state >> 1) % (size - 1)));
    if (run_prepare(machine.get(), program, settings, start)) {
        RunEnd end = run_until_end(machine.get());
        run_end_message(*machine, end);
        run_registers_text(machine->cpu.reg);
    }
    TypedImage decoded;
    typed_decode(data + 1, size - 1, &decoded);
    return 0;
}
