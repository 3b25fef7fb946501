// The typed encoding's inverse: it decodes back to the image that the
// encoder was given, for every length around the nine-byte blocks, and a
// token changed anywhere makes it fail rather than run other code.
#include <gtest/gtest.h>

#include <vector>

#include "common/xalloc.h"
#include "ti81/typed.h"

namespace {

// Turns the encoder's buffer and count into a vector, so that the tests can compare, copy and
// change the tokens freely.
std::vector<unsigned char> encode(uint32_t origin, const std::vector<uint8_t> &bytes)
{
    size_t count = 0;
    unsigned char *tokens =
        typed_encode(static_cast<int32_t>(origin), bytes.data(), bytes.size(), &count);
    std::vector<unsigned char> out(tokens, tokens + count);
    // The tokens have been copied by now, and nothing reads the buffer after this call.
    xmalloc(tokens, 0);
    return out;
}

TEST(TypedDecode, DecodesWhatTheEncoderMade)
{
    // Lengths 9, 18, 27 and 36 fill their blocks exactly; the others leave a last block of one to
    // eight bytes.
    for (size_t length = 1; length <= 40; ++length) {
        std::vector<uint8_t> bytes(length);
        // The step of 37 is odd, so up to 40 bytes are all different even after wrapping at 256,
        // and a lost or swapped byte cannot go unnoticed.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(i * 37 + length);
        // The origin moves with the length, from 0xE316 to 0xE33D, so a fixed value could not
        // pass.
        uint32_t origin = 0xE315 + static_cast<uint32_t>(length);
        std::vector<unsigned char> tokens = encode(origin, bytes);
        TypedImage program;
        ASSERT_TRUE(typed_decode(tokens.data(), tokens.size(), &program)) << length;
        EXPECT_EQ(program.origin, origin);
        EXPECT_EQ(program.bytes, bytes) << length;
    }
}

TEST(TypedDecode, RefusesAChangedToken)
{
    // Twenty bytes make two full blocks and two bytes over, so the changes fall in both kinds of
    // block.
    std::vector<uint8_t> bytes(20, 0x5A);
    std::vector<unsigned char> tokens = encode(0xC000, bytes);
    int refused = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::vector<unsigned char> changed = tokens;
        // Puts in the first alphabet token, or the second where the first already stands. The
        // token therefore really changes but stays within the alphabet, and a check of the
        // alphabet alone would not notice it.
        changed[i] = changed[i] == TYPED_ALPHABET[0].token ? TYPED_ALPHABET[1].token
                                                           : TYPED_ALPHABET[0].token;
        TypedImage program;
        // The decoded image is looked at only after a decode that succeeded; a different image or
        // origin counts as noticed too.
        if (!typed_decode(changed.data(), changed.size(), &program) || program.bytes != bytes ||
            program.origin != 0xC000)
            ++refused;
        else
            ADD_FAILURE() << "token " << i << " changed and nothing noticed";
    }
    EXPECT_EQ(refused, static_cast<int>(tokens.size()));
}

TEST(TypedDecode, RefusesTokensOutsideTheAlphabetAndShortInput)
{
    const unsigned char not_typed[] = {0x01, 0x02, 0x03, 0x04};
    TypedImage program;
    EXPECT_FALSE(typed_decode(not_typed, sizeof not_typed, &program));
    // No tokens at all must be refused, not decoded to an empty program. The pointer stays valid,
    // so only the count is tested.
    EXPECT_FALSE(typed_decode(not_typed, 0, &program));
}

}  // namespace
