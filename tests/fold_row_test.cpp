#include "bmplist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using bmplist::fold_row;

struct fold_case {
    std::uint8_t b0, b1, b2, b3, expected;
};

// Worked out from the row word w = b0b1b2b3: the result is the low byte of
// (w >> 18) | (w >> 12) | (w >> 6) | w. For 12 34 56 78 those low bytes are
// 8D, 45, 59 and 78, whose OR is FD; for 00 00 00 80 they are 00, 00, 02, 80.
const fold_case fold_cases[] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x12, 0x34, 0x56, 0x78, 0xFD}, {0x00, 0x00, 0x00, 0x80, 0x82},
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55, 0x55, 0x55},
    {0x00, 0x00, 0x00, 0x01, 0x01}, {0x00, 0x00, 0x00, 0x40, 0x41},
    {0x00, 0x00, 0x01, 0x00, 0x04}, {0x00, 0x01, 0x00, 0x00, 0x10},
    {0x00, 0x04, 0x00, 0x00, 0x41}, {0x01, 0x00, 0x00, 0x00, 0x40},
    {0x02, 0x00, 0x00, 0x00, 0x80}, {0x03, 0x00, 0x00, 0x00, 0xC0},
    // Only the two low bits of the first byte reach the result.
    {0xFC, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0x00, 0x00, 0x00, 0xC0},
    {0x20, 0x20, 0x20, 0x20, 0xAA}, {0x0A, 0x0D, 0x20, 0x09, 0xDB},
    {0x00, 0x00, 0x00, 0x0A, 0x0A},
};

TEST(FoldRow, KnownRows)
{
    for (const fold_case& c : fold_cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int{c.b0} << ' ' << int{c.b1} << ' '
                                          << int{c.b2} << ' ' << int{c.b3});
        EXPECT_EQ(int{fold_row(c.b0, c.b1, c.b2, c.b3)}, int{c.expected});
    }
}

// Bit j of the row word (b0 in bits 31..24, b3 in 7..0) lands on bit k of the
// result exactly when j is k, k + 6, k + 12 or k + 18.
std::uint8_t mask_of_word_bit(int j)
{
    std::uint8_t mask = 0;
    for (int k = 0; k < 8; ++k)
        if (j == k || j == k + 6 || j == k + 12 || j == k + 18)
            mask = static_cast<std::uint8_t>(mask | (1u << k));
    return mask;
}

std::uint8_t fold_word(std::uint32_t w)
{
    return fold_row(static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                    static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w));
}

TEST(FoldRow, EachWordBitReachesItsResultBits)
{
    for (int j = 0; j < 32; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(int{fold_word(std::uint32_t{1} << j)}, int{mask_of_word_bit(j)});
    }
}

// The fold is an OR of shifted copies, so any row folds to the OR of the masks
// of its set bits; a swapped lane or a wrong shift breaks this for most rows.
TEST(FoldRow, AnyRowIsTheOrOfItsBits)
{
    std::mt19937 random(20261220);
    for (int n = 0; n < 100000; ++n) {
        const std::uint32_t w = static_cast<std::uint32_t>(random());
        std::uint8_t expected = 0;
        for (int j = 0; j < 32; ++j)
            if (w >> j & 1)
                expected = static_cast<std::uint8_t>(expected | mask_of_word_bit(j));
        ASSERT_EQ(int{fold_word(w)}, int{expected}) << std::hex << w;
    }
}

} // namespace
