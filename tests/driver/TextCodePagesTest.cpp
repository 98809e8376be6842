// Every byte 0x00 to 0xFF of every code page: the character the system's own converter (iconv)
// reads the byte as goes out as that byte, and a control character goes out as none, so the
// ends of each range (the space and the tilde, DEL, the first byte above ASCII, the last byte)
// are checked against a reference the driver's tables do not come from.
#include "driver/TextCodePages.h"

#include "support/NamedCase.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>

namespace {

using quillset::CodePageByte;

struct PageCase {
    int index; // ESC u, as the Setup page's Codepage list
    const char* name;
    const char* iconvName; // the page the printer draws it as, where the page has no mapping of its own
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

// What the system's converter reads one byte of the page as; nothing for a byte the page does
// not define.
class Reference {
public:
    explicit Reference(const char* page) : converter_(iconv_open("UTF-32LE", page)) {}
    ~Reference() {
        if (Ok())
            iconv_close(converter_);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    bool Ok() const { return converter_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<char32_t> CharacterOf(int byte) const {
        char in = static_cast<char>(byte);
        unsigned char out[8] = {};
        char* from = &in;
        std::size_t fromLeft = 1;
        char* to = reinterpret_cast<char*>(out);
        std::size_t toLeft = sizeof out;
        iconv(converter_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(converter_, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) ||
            sizeof out - toLeft != 4)
            return std::nullopt;
        return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
    }

private:
    iconv_t converter_;
};

// Where the printer draws a byte otherwise than the published page (docs and the driver's
// tables say so): Greek 1253 has the feminine ordinal at 0xAA.
std::optional<char32_t> AsThePrinterDraws(const PageCase& page, int byte, std::optional<char32_t> published) {
    constexpr int Greek1253 = 18;
    if (page.index == Greek1253 && byte == 0xAA)
        return U'\u00AA';
    return published;
}

bool IsControl(int byte) {
    return byte < 0x20 || byte == 0x7F;
}

class EveryByte : public testing::TestWithParam<PageCase> {};

} // namespace

TEST_P(EveryByte, GoesOutAsTheCharacterItIsAndAControlCharacterAsNone) {
    const PageCase& page = GetParam();
    const Reference reference(page.iconvName);
    ASSERT_TRUE(reference.Ok()) << "the system has no converter for " << page.iconvName;
    std::u32string text;
    std::string bytes;
    std::size_t controls = 0;
    for (int byte = 0x00; byte <= 0xFF; ++byte) {
        const std::optional<char32_t> character = AsThePrinterDraws(page, byte, reference.CharacterOf(byte));
        if (!character)
            continue;
        const std::optional<std::uint8_t> sent = CodePageByte(*character, page.index);
        text.push_back(*character);
        const bool lineEnd = byte == '\r' || byte == '\n';
        if (IsControl(byte) && !lineEnd) {
            EXPECT_FALSE(sent) << "byte " << byte << ": a control character is a command, not text";
            bytes.push_back(quillset::ReplacementByte);
            ++controls;
            continue;
        }
        ASSERT_TRUE(sent) << "byte " << byte << " (U+" << std::hex << static_cast<unsigned>(*character)
                          << ")";
        // A character the page has twice goes out as either; it must read back as itself.
        EXPECT_EQ(AsThePrinterDraws(page, *sent, reference.CharacterOf(*sent)), character)
            << "byte " << byte << " went out as " << static_cast<int>(*sent);
        bytes.push_back(static_cast<char>(*sent));
    }
    ASSERT_EQ(controls, 32u - 2u + 1u) << "the controls below the space but CR and LF, and DEL";

    // The whole page as one text: the controls unprintable where they stand, every other
    // character its byte; CR and LF each end a line.
    const quillset::CodePageText converted = quillset::ToCodePage(text, page.index);
    EXPECT_EQ(converted.bytes, bytes);
    ASSERT_EQ(converted.unprintable.size(), controls);
    const quillset::PlacedCharacter& first = converted.unprintable.front();
    EXPECT_EQ(first.character, U'\0');
    EXPECT_EQ(first.line, 1u);
    EXPECT_EQ(first.column, 1u);
    const quillset::PlacedCharacter& afterLineFeed = converted.unprintable[10];
    EXPECT_EQ(afterLineFeed.character, U'\x0B');
    EXPECT_EQ(afterLineFeed.line, 2u);
    EXPECT_EQ(afterLineFeed.column, 1u);
    const quillset::PlacedCharacter& afterCarriageReturn = converted.unprintable[12];
    EXPECT_EQ(afterCarriageReturn.character, U'\x0E');
    EXPECT_EQ(afterCarriageReturn.line, 3u);
    EXPECT_EQ(afterCarriageReturn.column, 1u);
    const quillset::PlacedCharacter& del = converted.unprintable.back();
    EXPECT_EQ(del.character, U'\x7F');
    EXPECT_EQ(del.line, 3u);
    EXPECT_EQ(del.column, 0x7Fu - 0x0Eu + 1u);

    // Just outside the page: the C1 controls and the characters of another script are in no page.
    for (const char32_t outside : {U'\u0080', U'\u009F', U'\u4E00', U'\U0001F600'})
        EXPECT_FALSE(CodePageByte(outside, page.index)) << "U+" << std::hex << static_cast<unsigned>(outside);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EveryByte,
    testing::Values(PageCase{0, "English437", "IBM437"}, PageCase{1, "Latin1_850", "IBM850"},
                    PageCase{2, "Portuguese860", "IBM860"}, PageCase{3, "Lithuanian", "IBM775"},
                    PageCase{4, "EastEU852", "IBM852"}, PageCase{5, "Polish", "IBM852"},
                    PageCase{6, "Turkish857", "IBM857"}, PageCase{7, "Baltic775", "IBM775"},
                    PageCase{8, "Bulgarian856", "IBM866"}, PageCase{9, "Russian866", "IBM866"},
                    PageCase{10, "Latvian", "IBM775"}, PageCase{11, "Greek737", "CP737"},
                    PageCase{12, "Hebrew862", "IBM862"}, PageCase{13, "Western1252", "CP1252"},
                    PageCase{14, "Ce1250", "CP1250"}, PageCase{15, "Turkish1254", "CP1254"},
                    PageCase{16, "Baltic1257", "CP1257"}, PageCase{17, "Cyrillic1251", "CP1251"},
                    PageCase{18, "Greek1253", "CP1253"}, PageCase{19, "Hebrew1255", "CP1255"}),
    [](const testing::TestParamInfo<PageCase>& row) { return std::string(row.param.name); });

// A page index outside the list holds nothing above ASCII, and ASCII stays itself in any page.
TEST(CodePageByte, APageOutsideTheListHasOnlyAscii) {
    for (const int page : {-1, quillset::CodePageCount}) {
        EXPECT_FALSE(CodePageByte(U'\u00E9', page)) << page;
        EXPECT_EQ(CodePageByte(U'~', page), std::optional<std::uint8_t>('~')) << page;
    }
    EXPECT_EQ(CodePageByte(U'\u00E9', quillset::CodePageCount - 1), std::nullopt)
        << "Hebrew 1255 has no e acute";
    EXPECT_EQ(CodePageByte(U'\u05D0', quillset::CodePageCount - 1), std::optional<std::uint8_t>(0xE0));
}
