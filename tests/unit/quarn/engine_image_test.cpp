// The output image: nothing placed outside the final pass, gaps filled with
// 0xFF in both directions, growth in 1024-byte steps upward and with room
// to spare downward, overwrites,
// banked address folding, and the run of bytes listed for a line.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "asm/engine/internal.h"
#include "asm/front/front.h"
#include "capture.h"

namespace {

// Each test starts with a context that SetUp has already put in the final pass, so asm_place_byte
// and asm_emit_byte write at once without any source being assembled. The tests then read the
// image fields straight from the context. image_end is exclusive: a single byte at 0x9000 leaves
// it at 0x9001.
class Image : public testing::Test {
  protected:
    AsmOutputs out{};
    AsmContext *ctx = nullptr;

    void make(uint32_t flags)
    {
        // SetUp has already made a context when a test calls make again for other flags or an
        // empty image, so the old one is freed here or it would leak. On the call from SetUp
        // itself ctx is still null.
        if (ctx)
            asm_context_free(ctx);
        ctx = asm_context_new(flags, &out);
        ctx->final_pass = 1;
    }
    void SetUp() override { make(0); }
    void TearDown() override { asm_context_free(ctx); }
    std::vector<unsigned char> bytes() const
    {
        // image[0] is the byte at image_start, so an address is found at index address -
        // image_start. Room reserved between image_end and image_limit is left out.
        return std::vector<unsigned char>(ctx->image,
                                          ctx->image + (ctx->image_end - ctx->image_start));
    }
};

TEST_F(Image, NothingIsPlacedBeforeTheFinalPass)
{
    ctx->final_pass = 0;
    asm_place_byte(ctx, 0x100, 1);
    EXPECT_EQ(ctx->image, nullptr);
    EXPECT_EQ(ctx->image_start, 0);
    EXPECT_EQ(ctx->image_end, 0);
}

TEST_F(Image, FirstByteStartsTheImageAndReservesRoomAbove)
{
    asm_place_byte(ctx, 0x9000, 0x1C3);  // only the low 8 bits are kept
    ASSERT_NE(ctx->image, nullptr);
    EXPECT_EQ(ctx->image_start, 0x9000);
    EXPECT_EQ(ctx->image_end, 0x9001);
    EXPECT_EQ(ctx->image_limit, 0x9000 + 1024);
    EXPECT_EQ(bytes(), std::vector<unsigned char>{0xC3});
}

TEST_F(Image, ForwardGapIsFilledAndGrowthStepsBy1024)
{
    asm_place_byte(ctx, 0, 1);
    asm_place_byte(ctx, 4, 2);
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{1, 0xFF, 0xFF, 0xFF, 2}));
    // 1023 is the last address inside the first step, so the limit stays at 1024. The next
    // address, 1024, is the first that needs another step.
    asm_place_byte(ctx, 1023, 3);
    EXPECT_EQ(ctx->image_limit, 1024);
    asm_place_byte(ctx, 1024, 4);
    EXPECT_EQ(ctx->image_limit, 2048);
    EXPECT_EQ(ctx->image_end, 1025);
    EXPECT_EQ(ctx->image[1023], 3);
    EXPECT_EQ(ctx->image[1000], 0xFF);
}

TEST_F(Image, PlacingBelowTheStartGrowsDownwardWithFilledGap)
{
    asm_place_byte(ctx, 0xC000, 0xAA);
    asm_place_byte(ctx, 0x8000, 0xBB);
    EXPECT_EQ(ctx->image_start, 0x8000);
    EXPECT_EQ(ctx->image_end, 0xC001);
    EXPECT_EQ(ctx->image_limit, 0xC000 + 1024) << "the room above is kept";
    std::vector<unsigned char> image = bytes();
    // 0xC001 - 0x8000 = 0x4001 bytes. This is an ASSERT because front, back and the loop below
    // rely on the size.
    ASSERT_EQ(image.size(), 0x4001u);
    EXPECT_EQ(image.front(), 0xBB);
    EXPECT_EQ(image.back(), 0xAA);
    for (size_t i = 1; i < image.size() - 1; ++i)
        ASSERT_EQ(image[i], 0xFF) << "at offset " << i;
    asm_place_byte(ctx, 0xC001, 0xCC);  // still room above after the move
    EXPECT_EQ(ctx->image_end, 0xC002);
    EXPECT_EQ(ctx->image[0x4001], 0xCC);
}

// Bytes placed anywhere, downward runs among them, against a model of the
// rule: the image runs from the lowest to the highest address placed, the
// last byte at an address wins, and 0xFF stands between.
TEST_F(Image, ImageFollowsTheRuleWhereverBytesArePlaced)
{
    // The fixed seed gives the same sequence on every run, so the round named in a failure can be
    // reproduced.
    std::mt19937 rng(14);
    for (int round = 0; round < 20; ++round) {
        // The image spans everything placed in a context, so each round needs a new one to match
        // its empty model.
        make(0);
        std::map<int32_t, unsigned char> model;
        // The base lies between -0x80000 and 0x7FFFF, so rounds can work on either side of address
        // 0.
        int32_t base = static_cast<int32_t>(rng() % 0x100000) - 0x80000;
        for (int i = 0; i < 3000; ++i) {
            int32_t address;
            // Every third byte lands 1 to 3 below the lowest address so far, which keeps moving
            // the start down and leaves gaps of 0 to 2 bytes. The first byte takes the other
            // branch, as the model has no lowest address yet.
            if (i % 3 == 0 && !model.empty())
                address = model.begin()->first - 1 -
                          static_cast<int32_t>(rng() % 3);  // just below the start
            else
                address = base + static_cast<int32_t>(rng() % 40000) - 20000;
            unsigned char value = static_cast<unsigned char>(rng());
            asm_place_byte(ctx, address, value);
            model[address] = value;
        }
        int32_t low = model.begin()->first, high = model.rbegin()->first;
        ASSERT_EQ(ctx->image_start, low) << "round " << round;
        ASSERT_EQ(ctx->image_end, high + 1) << "round " << round;
        std::vector<unsigned char> want(static_cast<size_t>(high - low + 1), 0xFF);
        for (const auto &[address, value] : model)
            want[static_cast<size_t>(address - low)] = value;
        EXPECT_EQ(bytes(), want) << "round " << round;
    }
}

TEST_F(Image, ManyBytesOneBelowAnotherFarFromTheRest)
{
    // The far byte comes first, so all the downward steps below happen under an image of 15 MiB.
    // Moving the whole image at each of the 16384 steps would copy some 240 GiB.
    asm_place_byte(ctx, 0xF00000, 1);
    asm_place_byte(ctx, 0, 2);
    for (int32_t a = 1; a <= 16384; ++a)
        asm_place_byte(ctx, -a, a & 0xFF);
    ASSERT_EQ(ctx->image_start, -16384);
    ASSERT_EQ(ctx->image_end, 0xF00001);
    std::vector<unsigned char> image = bytes();
    EXPECT_EQ(image[16384], 2);
    EXPECT_EQ(image[16384 + 0xF00000], 1);
    EXPECT_EQ(image[16384 + 1], 0xFF);
    for (int32_t a = 1; a <= 16384; ++a)
        ASSERT_EQ(image[(size_t)(16384 - a)], a & 0xFF) << a;
    // The span rule still holds below: one more byte past 16 MiB is refused.
    capture_begin(stderr);
    // The address is -0x100000. Reaching from there to the byte at 0xF00000 would take 16 MiB and
    // one byte.
    asm_place_byte(ctx, 0xF00000 - 16 * 1024 * 1024, 3);
    EXPECT_NE(capture_end(stderr).find("too far from the rest of the image"), std::string::npos);
    EXPECT_EQ(ctx->image_start, -16384);
}

TEST_F(Image, NegativeAddressesWork)
{
    asm_place_byte(ctx, 0, 1);
    asm_place_byte(ctx, -2, 2);
    EXPECT_EQ(ctx->image_start, -2);
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{2, 0xFF, 1}));
}

TEST_F(Image, LaterBytesReplaceEarlierOnes)
{
    for (int a = 0; a < 4; ++a)
        asm_place_byte(ctx, 0x100 + a, a);
    asm_place_byte(ctx, 0x101, 0x55);
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{0, 0x55, 2, 3}));
}

TEST_F(Image, BankedAddressesFoldTheBankIntoTheAddress)
{
    make(ASM_OPT_BANKED);
    // A bank is 0x4000 bytes and its number stands above bit 15: 0x10000 becomes 1 * 0x4000 + 0 =
    // 0x4000, right after 0x3FFF, so the two bytes touch without a gap.
    asm_place_byte(ctx, 0x3FFF, 1);
    asm_place_byte(ctx, 0x10000, 2);  // bank 1, offset 0
    EXPECT_EQ(ctx->image_start, 0x3FFF);
    EXPECT_EQ(ctx->image_end, 0x4001);
    EXPECT_EQ(bytes(), (std::vector<unsigned char>{1, 2}));
    asm_place_byte(ctx, 0x24001, 3);  // bank 2, offset 1: 0x8001
    EXPECT_EQ(ctx->image_end, 0x8002);
}

TEST_F(Image, EmitAdvancesBothCountersAndCountsTheLineRun)
{
    ctx->load_pc = 0x8000;
    ctx->pc = 0xC000;
    // With line_bytes at 0, this is the state of a line that has not emitted anything yet.
    ctx->line_address = ctx->load_pc;
    ctx->line_bytes = 0;
    asm_emit_byte(ctx, 0x11);
    asm_emit_byte(ctx, 0x22);
    EXPECT_EQ(ctx->load_pc, 0x8002);
    EXPECT_EQ(ctx->pc, 0xC002);
    EXPECT_EQ(ctx->line_address, 0x8000);
    EXPECT_EQ(ctx->line_bytes, 2);
    EXPECT_EQ(ctx->image_start, 0x8000) << "bytes go to load_pc, not pc";
    // A jump of load_pc starts a new run: only the last run is listed.
    ctx->load_pc = ctx->pc = 0x9000;
    // The run so far covers 0x8000 and 0x8001 and would continue at 0x8002. Since load_pc is
    // 0x9000 instead, the address and the count start over, while the image keeps the earlier
    // bytes.
    asm_emit_byte(ctx, 0x33);
    EXPECT_EQ(ctx->line_address, 0x9000);
    EXPECT_EQ(ctx->line_bytes, 1);
    EXPECT_EQ(ctx->image[0x1000], 0x33);
}

TEST_F(Image, EmitBeforeTheFinalPassOnlyMovesTheCounters)
{
    ctx->final_pass = 0;
    ctx->line_address = ctx->load_pc = ctx->pc = 0x10;
    ctx->line_bytes = 0;
    for (int i = 0; i < 3; ++i)
        asm_emit_byte(ctx, i);
    EXPECT_EQ(ctx->image, nullptr);
    EXPECT_EQ(ctx->load_pc, 0x13);
    EXPECT_EQ(ctx->pc, 0x13);
    EXPECT_EQ(ctx->line_address, 0x10) << "the line's address stays where its bytes start";
}

}  // namespace
