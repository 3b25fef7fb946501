// The output image: one contiguous run of bytes from the lowest to one past
// the highest address written in the final pass, every address in between
// that nothing wrote holding 0xFF. Bytes arrive one at a time through
// asm_emit_byte (instructions and data) or asm_place_byte (incbin); the
// buffer grows upward in steps of 1024 bytes, and downward by at least as
// much as it holds, so that bytes placed one below another cost time in
// proportion to their number.
//
// An image never spans more than ASM_MAX_IMAGE_SPAN bytes, and its end (one
// past its highest address) must itself be a 32-bit address. With
// ASM_OPT_Z80_ADDRESSES (quarn's assemblies) no byte placed or reserved may
// lie above FFFFh, the Z80's last address; the counter itself may stand at
// 10000h after a byte at FFFFh. Addresses below 0 are addresses like any
// other: the image grows downward to them. A byte that would break a rule
// is not placed; the first such byte of an assembly (in its final pass, the
// only one that places bytes) is reported as an error, so the result is a
// clear failure rather than a silently lost byte, an image past the Z80's
// addresses or gigabytes of 0xFF.
//
// The final pass also keeps the end of the space reserved (`ds`, `align`):
// one past the highest address a reservation covers, which may lie past
// the image's last byte (a work area after the code), for the RAM check.
#include <climits>
#include <cstring>

#include "asm/engine/internal.h"

namespace {

constexpr int32_t IMAGE_GROW_STEP = 1024;
constexpr unsigned char IMAGE_GAP = 0xFF;

constexpr const char *MSG_TOO_FAR =
    "Address %lXh is too far from the rest of the image (more than 16 MiB)";
constexpr const char *MSG_TOP_ADDRESS = "Address %lXh is past the last address an image can hold";
constexpr const char *MSG_PAST_Z80 = "Address %lXh is past FFFFh, the last address of the Z80";
constexpr const char *NOTE_ORG = "the location counter was set to %lXh here";

// The highest address of the Z80.
constexpr int64_t Z80_LAST_ADDRESS = 0xFFFF;

// Why a byte is refused.
enum Refusal { REFUSED_TOP_ADDRESS, REFUSED_TOO_FAR, REFUSED_PAST_Z80 };

// Refuses a byte: the first refusal of an assembly is reported.
void refuse(AsmContext *ctx, Refusal why, int32_t address)
{
    if (ctx->image_refused)
        return;
    ctx->image_refused = 1;
    if (why == REFUSED_TOP_ADDRESS) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TOP_ADDRESS, asm_hex_value(address));
    } else if (why == REFUSED_TOO_FAR) {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_TOO_FAR, asm_hex_value(address));
    } else {
        asm_report(ctx, ASM_REPORT_LINE_ERROR, MSG_PAST_Z80, asm_hex_value(address));
        if (const char *file = asm_place_file(ctx, ctx->org_place))
            asm_note_at(ctx, file, ctx->org_place.line, NOTE_ORG, asm_hex_value(ctx->org_address));
    }
}

// Whether the assembly keeps its bytes to the Z80's addresses.
bool z80_addresses(const AsmContext *ctx)
{
    return (ctx->flags & ASM_OPT_Z80_ADDRESSES) && !(ctx->flags & ASM_OPT_BANKED);
}

// Whether the byte at this image address breaks a rule of the image (and
// is reported, when it is the first).
bool refuses(AsmContext *ctx, int32_t address)
{
    if (z80_addresses(ctx) && address > Z80_LAST_ADDRESS) {
        refuse(ctx, REFUSED_PAST_Z80, address);
        return true;
    }
    // The image runs up to one past its highest address, which must itself
    // be a 32-bit address: the very top address cannot be held.
    if (address == INT32_MAX) {
        refuse(ctx, REFUSED_TOP_ADDRESS, address);
        return true;
    }
    if (ctx->image_start != ctx->image_end) {
        int64_t low = address < ctx->image_start ? address : ctx->image_start;
        int64_t high =
            address >= ctx->image_end ? static_cast<int64_t>(address) + 1 : ctx->image_end;
        if (high - low > ASM_MAX_IMAGE_SPAN) {
            refuse(ctx, REFUSED_TOO_FAR, address);
            return true;
        }
    }
    return false;
}

// A byte below the image's first address: the image grows downward, the
// gap filled with IMAGE_GAP.
void place_below_start(AsmContext *ctx, int32_t address, unsigned char byte)
{
    size_t gap = static_cast<size_t>(static_cast<int64_t>(ctx->image_start) - address);
    if (gap > ctx->image_room) {
        // New room below: the gap and as much again as the buffer holds
        // above it, but never more than the widest image.
        size_t above =
            static_cast<size_t>(static_cast<int64_t>(ctx->image_limit) - ctx->image_start);
        size_t used = static_cast<size_t>(static_cast<int64_t>(ctx->image_end) - ctx->image_start);
        size_t extra = above > static_cast<size_t>(IMAGE_GROW_STEP)
                           ? above
                           : static_cast<size_t>(IMAGE_GROW_STEP);
        size_t room = gap + (extra < static_cast<size_t>(ASM_MAX_IMAGE_SPAN)
                                 ? extra
                                 : static_cast<size_t>(ASM_MAX_IMAGE_SPAN));
        unsigned char *grown = static_cast<unsigned char *>(asm_alloc(ctx, nullptr, room + above));
        if (used)
            std::memcpy(grown + room, ctx->image, used);
        asm_alloc(ctx, ctx->image - ctx->image_room, 0);
        ctx->image = grown + room;
        ctx->image_room = room;
    }
    ctx->image -= gap;
    ctx->image_room -= gap;
    std::memset(ctx->image, IMAGE_GAP, gap);
    ctx->image_start = address;
    ctx->image[0] = byte;
}

// A byte at or above the image's end: the buffer grows upward in steps, the
// gap filled with IMAGE_GAP.
void place_at_or_above_end(AsmContext *ctx, int32_t address, unsigned char byte)
{
    if (address >= ctx->image_limit) {
        int64_t limit = static_cast<int64_t>(address) + IMAGE_GROW_STEP;
        ctx->image_limit = limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit);
        unsigned char *base = ctx->image ? ctx->image - ctx->image_room : nullptr;
        size_t above =
            static_cast<size_t>(static_cast<int64_t>(ctx->image_limit) - ctx->image_start);
        base = static_cast<unsigned char *>(asm_alloc(ctx, base, ctx->image_room + above));
        ctx->image = base + ctx->image_room;
    }
    int64_t from = static_cast<int64_t>(ctx->image_end) - ctx->image_start;
    int64_t to = static_cast<int64_t>(address) - ctx->image_start;
    if (to > from)
        std::memset(ctx->image + from, IMAGE_GAP, static_cast<size_t>(to - from));
    ctx->image[to] = byte;
    ctx->image_end = address + 1;
}

}  // namespace

void asm_place_byte(AsmContext *ctx, int32_t address, int value)
{
    if (!ctx->final_pass)
        return;
    address = asm_image_address(ctx, address);
    if (refuses(ctx, address))
        return;
    unsigned char byte = static_cast<unsigned char>(value);
    if (ctx->image_start == ctx->image_end) {
        ctx->image_start = ctx->image_end = ctx->image_limit = address;
        place_at_or_above_end(ctx, address, byte);
    } else if (address < ctx->image_start) {
        place_below_start(ctx, address, byte);
    } else if (address < ctx->image_end) {
        ctx->image[static_cast<int64_t>(address) - ctx->image_start] = byte;
    } else {
        place_at_or_above_end(ctx, address, byte);
    }
}

void asm_emit_byte(AsmContext *ctx, int value)
{
    if (ctx->line_address != asm_counter_add(ctx->load_pc, -ctx->line_bytes)) {
        ctx->line_address = ctx->load_pc;
        ctx->line_bytes = 0;
    }
    asm_place_byte(ctx, ctx->load_pc, value);
    asm_advance(ctx, 1);
    // The run is counted in every pass so that the line's address is the
    // start of its bytes in the listing of any pass; only the final pass
    // lists them (context.cpp).
    ctx->line_bytes++;
}

void asm_reserve(AsmContext *ctx, int64_t n)
{
    if (ctx->final_pass && n > 0) {
        int64_t first = ctx->load_pc;
        int64_t last = first + n - 1;
        if (z80_addresses(ctx) && last > Z80_LAST_ADDRESS)
            refuse(ctx, REFUSED_PAST_Z80,
                   static_cast<int32_t>(first > Z80_LAST_ADDRESS ? first : Z80_LAST_ADDRESS + 1));
        // A banked image holds the last address in its bank's page.
        int64_t end = ctx->flags & ASM_OPT_BANKED
                          ? asm_image_address(ctx, asm_counter_add(ctx->load_pc, n - 1)) + 1
                          : last + 1;
        if (!ctx->reserved || end > ctx->reserved_end)
            ctx->reserved_end = end;
        ctx->reserved = 1;
    }
    asm_advance(ctx, n);
}

int64_t asm_room_end(const AsmContext *ctx)
{
    if (ctx->reserved && ctx->reserved_end > ctx->image_end)
        return ctx->reserved_end;
    return ctx->image_end;
}

void asm_set_origin(AsmContext *ctx, int32_t address)
{
    ctx->load_pc = ctx->pc = address;
    if (!ctx->final_pass)
        return;
    ctx->org_place = asm_place_here(ctx);
    ctx->org_address = address;
}
