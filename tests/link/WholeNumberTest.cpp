/*
 * Holds WholeNumber to all or nothing: a text with a stray character anywhere, or a value outside
 * the range of the type asked for, gives nullopt instead of a partly read number.
 */
#include "link/WholeNumber.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace quillset {
namespace {

TEST(WholeNumber, TakesOnlyATextThatIsANumberFromItsFirstCharacterToItsLast) {
    EXPECT_EQ(WholeNumber<int>("115200"), 115200);
    EXPECT_EQ(WholeNumber<int>("-3"), -3);
    EXPECT_EQ(WholeNumber<int>("0"), 0);
    EXPECT_EQ(WholeNumber<int>("ff", 16), 255);
    for (const char* text : {"", " 1", "1 ", "+1", "1.5", "12a", "0x10", "-"})
        EXPECT_EQ(WholeNumber<int>(text), std::nullopt) << '"' << text << '"';
}

TEST(WholeNumber, RefusesWhatItsTypeCannotHold) {
    EXPECT_EQ(WholeNumber<std::uint16_t>("65535"), 65535);
    // One past the 16-bit maximum: it must come back empty, not wrapped to 0.
    EXPECT_EQ(WholeNumber<std::uint16_t>("65536"), std::nullopt);
    EXPECT_EQ(WholeNumber<std::uint16_t>("-1"), std::nullopt);
    EXPECT_EQ(WholeNumber<int>("99999999999"), std::nullopt);
}

} // namespace
} // namespace quillset
