// Numbers and blanks read out of unit texts.

#include <gtest/gtest.h>

#include "versions/TextNumbers.h"

namespace norvik::kalvostar::versions
{
namespace
{

TEST(TextNumbers, ReadLeadingNumbersLikeTheLibraryWithoutItsFailures)
{
    struct Case
    {
        std::string_view text;
        // Empty when no digits lead the text or the number does not fit an int.
        std::optional<int> leading;
        int atoi;
    };
    // The atoi column clamps to 64 bits and then keeps the low 32: 2147483648 becomes the smallest
    // int, a huge positive number -1, a huge negative one 0. The smallest int is written as a
    // subtraction because 2147483648 is no int literal.
    const Case cases[] = {
        {"63", 63, 63},
        {"  -12abc", -12, -12},
        {"+7", 7, 7},
        {"", std::nullopt, 0},
        {"x1", std::nullopt, 0},
        {"-", std::nullopt, 0},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483647 - 1, -2147483647 - 1},
        {"2147483648", std::nullopt, -2147483647 - 1},
        {"99999999999999999999999", std::nullopt, -1},
        {"-99999999999999999999999", std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(leadingInt(c.text), c.leading);
        EXPECT_EQ(atoiText(c.text), c.atoi);
    }
    // Only the ends are trimmed; the inner blank stays.
    EXPECT_EQ(trimBlanks(" \t1 2\r\n"), "1 2");
    EXPECT_EQ(trimBlanks("   "), "");
}

} // namespace
} // namespace norvik::kalvostar::versions
