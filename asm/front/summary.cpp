// The summary of a run, one line on standard error per set of outputs
// written (a version, or versions merged into one image): the image's size
// (and the space reserved past its last byte) and the first and last
// address of the room it takes, the RAM area it lies in with the bytes left
// there, and, when the program is typed (a program file or typing text was
// written), how many characters and keystrokes typing it takes, counted as
// lister's keystroke column counts them; then how many jp could be jr and
// what that would save (each saves a byte; the characters saved follow
// from the shorter image's length, the keystrokes are estimated from the
// program's keystrokes per character).
#include <cstring>
#include <vector>

#include "asm/front/front.h"
#include "common/xalloc.h"
#include "ti81/keys.h"

namespace {

// The pieces of the line, in order.
// "Version" or "Versions" (merged names hold a comma), the names, the size.
constexpr const char *SUMMARY_HEAD = " * Version%s %s: %ld byte%s";
constexpr const char *SUMMARY_RESERVED = " + %lld reserved";
constexpr const char *SUMMARY_PLACE = ", %04lXh to %04lXh";
constexpr const char *SUMMARY_ROOM_LEFT = ", %s: %ld byte%s left";
constexpr const char *SUMMARY_ROOM_OVER = ", %s: %ld byte%s over";
constexpr const char *SUMMARY_NO_AREA = ", in no known RAM area";
constexpr const char *SUMMARY_NOT_IN_RAM = ", origin not in RAM";
constexpr const char *SUMMARY_PAST_END = ", %ld byte%s past the end of RAM";
constexpr const char *SUMMARY_TYPING = "; typing: %zu character%s, %zu keystroke%s";
constexpr const char *SUMMARY_JR = "; %zu jp could be jr, %zu byte%s less";
constexpr const char *SUMMARY_JR_TYPING = " (%zu character%s, about %zu keystroke%s)";
constexpr const char *SUMMARY_END = "\n";

unsigned long address_text(int32_t address)
{
    return static_cast<unsigned long>(static_cast<uint32_t>(address));
}

void print_room(const VersionSet &set, const VersionImage &image)
{
    RamRoom room = ram_room(set, image);
    switch (room.kind) {
    case RAM_ROOM_IN_AREA:
        if (room.bytes >= 0)
            std::fprintf(stderr, SUMMARY_ROOM_LEFT, room.area->name, room.bytes,
                         plural(static_cast<unsigned long>(room.bytes)));
        else
            std::fprintf(stderr, SUMMARY_ROOM_OVER, room.area->name, -room.bytes,
                         plural(static_cast<unsigned long>(-room.bytes)));
        break;
    case RAM_ROOM_NO_AREA: std::fputs(SUMMARY_NO_AREA, stderr); break;
    case RAM_ROOM_NOT_IN_RAM: std::fputs(SUMMARY_NOT_IN_RAM, stderr); break;
    case RAM_ROOM_PAST_END:
        std::fprintf(stderr, SUMMARY_PAST_END, room.bytes,
                     plural(static_cast<unsigned long>(room.bytes)));
        break;
    }
}

// What typing an image takes.
struct Typing {
    size_t characters;
    size_t keys;
};

// The typing counts: the program as it is typed, the program file's lines.
Typing print_typing(const VersionImage &image)
{
    size_t count = 0;
    unsigned char *typed = typed_encode(image.start, image.bytes,
                                        static_cast<size_t>(image.end - image.start), &count);
    std::vector<unsigned char> program(TYPED_PROGRAM_PREFIX,
                                       TYPED_PROGRAM_PREFIX + sizeof TYPED_PROGRAM_PREFIX);
    program.insert(program.end(), typed, typed + count);
    xmalloc(typed, 0);
    size_t characters = typed_program_characters(static_cast<size_t>(image.end - image.start));
    size_t keys = keys_count_keystrokes(program.data(), program.size());
    std::fprintf(stderr, SUMMARY_TYPING, characters, plural(characters), keys, plural(keys));
    return Typing{characters, keys};
}

// The jp that could be jr and what they save; typing is null for -r.
void print_jr(const VersionImage &image, const Typing *typing)
{
    size_t count = image.jr_candidates.size();
    if (count == 0)
        return;
    std::fprintf(stderr, SUMMARY_JR, count, count, plural(count));
    if (!typing)
        return;
    size_t length = static_cast<size_t>(image.end - image.start);
    size_t characters = typed_program_characters(length) - typed_program_characters(length - count);
    size_t keys = (characters * typing->keys + typing->characters / 2) / typing->characters;
    std::fprintf(stderr, SUMMARY_JR_TYPING, characters, plural(characters), keys, plural(keys));
}

void print_set(const OutputSettings &settings, const VersionSet &set, const VersionImage &image)
{
    long size = static_cast<long>(image.end) - image.start;
    std::fprintf(stderr, SUMMARY_HEAD, versions_set_is_many(set) ? "s" : "", set.name.c_str(), size,
                 plural(static_cast<unsigned long>(size)));
    if (image.reserved > 0)
        std::fprintf(stderr, SUMMARY_RESERVED, static_cast<long long>(image.reserved));
    // The room's last address, read as a 32-bit address like the first.
    std::fprintf(stderr, SUMMARY_PLACE, address_text(image.start),
                 address_text(static_cast<int32_t>(image.end + image.reserved - 1)));
    Typing typing{0, 0};
    bool typed = false;
    if (!(settings.mode & OUT_BIN)) {
        print_room(set, image);
        // The program is typed when its RAM check let it be written.
        typed = ram_check(settings.source, set, image, false);
        if (typed)
            typing = print_typing(image);
    }
    print_jr(image, typed ? &typing : nullptr);
    std::fputs(SUMMARY_END, stderr);
}

}  // namespace

void summary_print(const OutputSettings &settings, const VersionSet *sets,
                   const VersionImage *images, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (images[i].bytes) {
            if (settings.jr_notes)
                jr_print_notes(sets[i].name.c_str(), images[i].jr_candidates);
            print_set(settings, sets[i], images[i]);
        }
}
