// What each barcode print type takes, what the printer adds to it, and how wide it comes out.
// The expectations come from the symbologies' standards, worked out by hand.
#include "driver/BarcodeRules.h"

#include "driver/HeadLimits.h"
#include "driver/TextCodePages.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace quillset;

// The checks work on code points, not bytes, so a row's UTF-8 is decoded first and the positions
// in the refusals count characters. In "caf\xC3\xA9" the last letter takes two bytes, yet it is
// reported as character 4.
std::u32string Characters(const std::string& utf8) {
    return DecodeUtf8(utf8).characters;
}

// GoogleTest calls this for a row and appends the result to the test's name, as in
// TakenData.GivesTheSymbolThePrinterPrints/Itf. Names have to be unique within a table and made of
// letters, digits and underscores, or registration fails. Being a template, it serves both row
// types below, which need only a member called name.
struct CaseName {
    template <typename Param> std::string operator()(const testing::TestParamInfo<Param>& info) const {
        return info.param.name;
    }
};

// The order is the numbering. A type's value is its index, and the second form of GS k adds 65 to
// it: Code128 is 8 here and 73 in the command. An entry put in the middle would shift those behind
// it and make their rows test another symbology. The enum is unscoped so that its values convert
// to std::uint8_t without a cast.
enum Type : std::uint8_t {
    UpcA,
    UpcE,
    Ean13,
    Ean8,
    Code39,
    Itf,
    Codabar,
    Code93,
    Code128,
    Pdf417,
    Code128Auto,
    Ean128Auto,
    QrCode
};

// --- Data a printer prints --------------------------------------------------------------------

struct TakenCase {
    std::string name;
    std::uint8_t type;
    std::string data;
    std::string carried; // what the bars carry
    // Counted in modules, the width of the narrowest bar, without quiet zones. The two-dimensional
    // types expect 0.
    int modules;
    // Left empty, the symbol values are not compared. Only CODE 128 rows short enough to work out
    // by hand fill it in.
    std::vector<std::uint8_t> code128{}; // the symbol values, start to check
};

class TakenData : public testing::TestWithParam<TakenCase> {};

// A check gives either a symbol or a refusal. For a taken row the symbol has to agree in content
// and in width, and for some CODE 128 rows symbol by symbol, which also pins the choice of code
// sets and the check value.
TEST_P(TakenData, GivesTheSymbolThePrinterPrints) {
    const TakenCase& c = GetParam();
    const BarcodeCheck check = CheckBarcodeData(c.type, Characters(c.data));
    // This has to be an ASSERT: the lines below dereference the symbol, which a refusal leaves
    // empty. The refusal is printed to say why.
    ASSERT_TRUE(check.symbol) << check.refusal;
    // Carried and given data differ where the printer adds or drops something: "9638507" gains its
    // check digit and becomes "96385074", "*AB*" loses its stars, and "{A{1ABC" loses its code set
    // and function code.
    EXPECT_EQ(check.symbol->data, c.carried);
    EXPECT_EQ(check.symbol->modules, c.modules);
    if (!c.code128.empty()) {
        EXPECT_EQ(check.symbol->code128, c.code128);
    }
}

// Widths are written as sums so that their parts can be checked. CODE 39 has 13 modules a
// character with its gap, stars included, less the gap after the last: QUILL-39 is 10 x 13 - 1 =
// 129. ITF has 18 a digit pair and 9 for start and stop, so 8 digits are 81. CODE 93 has 9 a
// symbol, four symbols of start, stop and two checks, and a closing bar. CODE 128 has 11 a symbol,
// start and check included, and a stop of 13: "12345" is 7 x 11 + 13 = 90.
INSTANTIATE_TEST_SUITE_P(
    EveryType, TakenData,
    testing::Values(
        TakenCase{"UpcACheckDigitComputed", UpcA, "01234567890", "012345678905", 95},
        TakenCase{"UpcACheckDigitVerified", UpcA, "012345678905", "012345678905", 95},
        TakenCase{"UpcEFromNumberSystem0", UpcE, "0123456", "01234565", 51},
        // 1234567 stands for the UPC-A 1 23456 00007, whose check digit is 0.
        TakenCase{"UpcEFromNumberSystem1", UpcE, "1234567", "12345670", 51},
        TakenCase{"UpcEWithItsCheckDigit", UpcE, "01234565", "01234565", 51},
        // 0654321 stands for 0 65100 00432, whose check digit is 7; its own seven digits' would be 1.
        TakenCase{"UpcECheckDigitOfTheUpcAItStandsFor", UpcE, "0654321", "06543217", 51},
        TakenCase{"Ean13CheckDigitComputed", Ean13, "400638133393", "4006381333931", 95},
        TakenCase{"Ean13CheckDigitVerified", Ean13, "4006381333931", "4006381333931", 95},
        TakenCase{"Ean8CheckDigitComputed", Ean8, "9638507", "96385074", 67},
        TakenCase{"Ean8CheckDigitVerified", Ean8, "96385074", "96385074", 67},
        TakenCase{"Code39", Code39, "QUILL-39", "QUILL-39", 13 * 10 - 1},
        TakenCase{"Code39WithItsStars", Code39, "*AB*", "AB", 13 * 4 - 1},
        TakenCase{"Itf", Itf, "12345678", "12345678", 18 * 4 + 9},
        TakenCase{"Codabar", Codabar, "A40156B", "A40156B", 11 + 5 * 10 + 11},
        TakenCase{"CodabarWideCharacters", Codabar, "C:/.+D", "C:/.+D", 6 * 11},
        TakenCase{"Code93", Code93, "QUILLSET93", "QUILLSET93", 9 * (10 + 4) + 1},
        TakenCase{"Code93LowerCaseTakesTwoSymbols", Code93, "a", "a", 9 * (2 + 4) + 1},
        // {B start 104; 1 to 5 are 17 to 21; check (104 + 17 + 36 + 57 + 80 + 105) mod 103 = 90.
        TakenCase{"Code128GetsSetB", Code128, "12345", "12345", 11 * 7 + 13, {104, 17, 18, 19, 20, 21, 90}},
        // Start A 103, FNC1 102, A B C 33 34 35: (103 + 102 + 66 + 102 + 140) mod 103 = 101.
        TakenCase{"Code128KeepsItsFnc1", Code128, "{A{1ABC", "ABC", 11 * 6 + 13, {103, 102, 33, 34, 35, 101}},
        // Start C 105, 12 34, code B 100, "x" 88: (105 + 12 + 68 + 300 + 352) mod 103 = 13.
        TakenCase{
            "Code128SetCAndBack", Code128, "{C\x0c\x22{Bx", "1234x", 11 * 6 + 13, {105, 12, 34, 100, 88, 13}},
        // Start B, "a", shift, NUL from set A (64): (104 + 65 + 196 + 192) mod 103 = 42.
        TakenCase{
            "Code128Shift", Code128, std::string("{Ba{S\0", 6), "a", 11 * 5 + 13, {104, 65, 98, 64, 42}},
        // Two characters are too few to name a code set: {B goes in front of the brace.
        TakenCase{"Code128Brace", Code128, "{{", "{", 11 * 3 + 13, {104, 91, 92}},
        // a b c 1 in set B, then 23 45 67 89 in set C: nine symbols between the start and the check.
        TakenCase{"Code128AutoChoosesSetC", Code128Auto, "abc123456789", "abc123456789", 11 * 11 + 13},
        TakenCase{"Code128AutoStartsInC", Code128Auto, "1234", "1234", 11 * 4 + 13, {105, 12, 34, 82}},
        // FNC1 and 8 digit pairs in set C, no FNC1 behind the fixed-length (01).
        TakenCase{"Ean128", Ean128Auto, "(01)09501101530008", "(01)09501101530008", 11 * 11 + 13},
        // (10) is of variable length: an FNC1 closes it before (01). Start C, FNC1, 10, code B, A,
        // B, code C, 12, FNC1, eight pairs, the check.
        TakenCase{"Ean128VariableLengthThenFixed", Ean128Auto, "(10)AB12(01)09501101530008",
                  "(10)AB12(01)09501101530008", 11 * 18 + 13},
        TakenCase{"Pdf417", Pdf417, std::string(91, 'p'), std::string(91, 'p'), 0},
        TakenCase{"QrCode", QrCode, std::string(93, 'q'), std::string(93, 'q'), 0}),
    CaseName());

// Goes in through the command's type byte instead of the index: 73 is 65 + 8, CODE 128. In set C
// one byte stands for two digits, so 0x0C, 0x22 and 0x38 are 12, 34 and 56, and the text comes
// back with six digits for three bytes.
TEST(BarcodeRules, Code128SetCTakesTheByteValuesOfItsDigitPairs) {
    const BarcodeCheck check = CheckBarcodeCommand(73, "{C\x0c\x22\x38");
    ASSERT_TRUE(check.symbol) << check.refusal;
    EXPECT_EQ(check.symbol->text, "123456");
}

// In the command's older form the type byte is the index itself, so 3 is EAN-8, which gets its
// check digit 4 just as it does through CheckBarcodeData.
TEST(BarcodeRules, TheCommandsOldTypesAreTheFirstSeven) {
    const BarcodeCheck check = CheckBarcodeCommand(3, "9638507");
    ASSERT_TRUE(check.symbol) << check.refusal;
    EXPECT_EQ(check.symbol->data, "96385074");
    // 6, CODABAR, is the last old type. CODE 93 has index 7 but is reached only as 72, so a bare 7
    // is refused.
    EXPECT_FALSE(CheckBarcodeCommand(7, "1").symbol);
    // 77 would be 65 + 12, the index of QR Code.
    EXPECT_FALSE(CheckBarcodeCommand(77, "1").symbol) << "no GS k type for QR Code";
}

// The prefix decides how the printer reads the data, so it must neither be doubled nor be given to
// another type. A brace in front is not enough to tell: "{A1234" names its set and stays as it is,
// while "{{" is data and gets the prefix. The automatic type picks its sets itself and is left
// alone.
TEST(BarcodeRules, OnlyCode128DataWithoutACodeSetOfItsOwnGetsB) {
    EXPECT_EQ(BarcodeCommandData(Code128, "12345"), "{B12345");
    EXPECT_EQ(BarcodeCommandData(Code128, "{A1234"), "{A1234");
    EXPECT_EQ(BarcodeCommandData(Code128, "{{"), "{B{{");
    EXPECT_EQ(BarcodeCommandData(Code128Auto, "12345"), "12345");
}

// --- Data a printer prints nothing of -----------------------------------------------------------

struct RefusedCase {
    std::string name;
    std::uint8_t type;
    std::string data;
    // The whole message, compared to the letter: what the type takes, then what is wrong with this
    // data.
    std::string refusal;
};

class RefusedData : public testing::TestWithParam<RefusedCase> {};

// Both expectations run even if the first fails, so a row that is wrongly taken also shows its
// missing message.
TEST_P(RefusedData, SaysWhatTheTypeTakes) {
    const RefusedCase& c = GetParam();
    const BarcodeCheck check = CheckBarcodeData(c.type, Characters(c.data));
    EXPECT_FALSE(check.symbol);
    EXPECT_EQ(check.refusal, c.refusal);
}

// The first half of each refusal, shared by the rows of a type. A change of wording in the driver
// has to be made here once, not in every row.
const std::string Ean8Takes = "EAN-8 takes 7 digits, or 8 with a correct check digit";
const std::string Ean13Takes = "EAN-13 takes 12 digits, or 13 with a correct check digit";
const std::string UpcATakes = "UPC-A takes 11 digits, or 12 with a correct check digit";
const std::string UpcETakes =
    "UPC-E takes 7 digits, the first its number system 0 or 1, or 8 with a correct check digit";
// The stars are the start and stop characters. A pair around the data is therefore accepted and
// not counted as data, but a star between other characters is refused.
const std::string Code39Takes =
    "CODE 39 takes digits, capital letters, space and - . $ / + % (the * that starts and stops it is added)";
// A pair is interleaved, one digit in the bars and the next in the spaces between them, so a
// single digit at the end has nothing to share its place with.
const std::string ItfTakes = "ITF takes an even number of digits, which it prints in pairs";
const std::string CodabarTakes =
    "CODABAR takes a start character A, B, C or D, digits and - $ : / . +, and a "
    "stop character A, B, C or D";
const std::string Code128Takes =
    "CODE 128 takes its code set, {A, {B or {C ({B when none is given), then characters of that set";
// The parentheses mark where an identifier begins and ends and are not encoded, which is why data
// without them cannot be split and is refused.
const std::string Ean128Takes =
    "EAN 128 AUTO takes GS1 data: each application identifier in parentheses, then "
    "its value, as in (01)09501101530008(10)AB12";

// Positions start at 1 and count the characters as given, without a prefix the driver adds: in
// "Prix 9" and a euro sign, the sign is character 7. The length limits do count the prefix. The
// command's length byte reaches 255, so CODE 39 stops at 255 characters, but CODE 128 without a
// code set of its own stops at 253, since {B takes two. Set C ends at 99, so the byte 0x64, which
// is 100, is refused and shown as the letter it also is.
INSTANTIATE_TEST_SUITE_P(
    EveryKindOfFault, RefusedData,
    testing::Values(
        RefusedCase{"Ean8WrongCheckDigit", Ean8, "96385075", Ean8Takes + ": the check digit of 9638507 is 4"},
        RefusedCase{"Ean8TooShort", Ean8, "96385", Ean8Takes + ", not 5 characters"},
        RefusedCase{"Ean8ThirteenDigits", Ean8, "4006381333931", Ean8Takes + ", not 13 characters"},
        RefusedCase{"Ean13WrongCheckDigit", Ean13, "4006381333932",
                    Ean13Takes + ": the check digit of 400638133393 is 1"},
        RefusedCase{"Ean13Letters", Ean13, "ABCDEFGHIJKLM", Ean13Takes + ", not \"A\" (character 1)"},
        RefusedCase{"Ean13SevenDigits", Ean13, "9638507", Ean13Takes + ", not 7 characters"},
        RefusedCase{"Ean13AddOnLength", Ean13, "12345", Ean13Takes + ", not 5 characters"},
        RefusedCase{"UpcAThreeDigits", UpcA, "123", UpcATakes + ", not 3 characters"},
        RefusedCase{"UpcASixteenDigits", UpcA, "1234567890123456", UpcATakes + ", not 16 characters"},
        RefusedCase{"UpcAWrongCheckDigit", UpcA, "012345678900",
                    UpcATakes + ": the check digit of 01234567890 is 5"},
        RefusedCase{"UpcENumberSystem2", UpcE, "2123456", UpcETakes + ", not \"2\" (character 1) first"},
        RefusedCase{"UpcEWrongCheckDigit", UpcE, "01234566", UpcETakes + ": the check digit of 0123456 is 5"},
        RefusedCase{"Code39LowerCase", Code39, "lower#", Code39Takes + ", not \"l\" (character 1)"},
        RefusedCase{"Code39StarInside", Code39, "AB*CD", Code39Takes + ", not \"*\" (character 3)"},
        RefusedCase{"Code39OnlyStars", Code39, "**", Code39Takes + ", and nothing stands between the stars"},
        RefusedCase{"Code39BeyondTheLengthByte", Code39, std::string(256, 'A'),
                    Code39Takes + "; its command carries at most 255 characters, not 256"},
        RefusedCase{"ItfOddLength", Itf, "12345", ItfTakes + ", not 5"},
        RefusedCase{"ItfLetters", Itf, "12AB34", ItfTakes + ", not \"A\" (character 3)"},
        RefusedCase{"CodabarWithoutStart", Codabar, "40156",
                    CodabarTakes + "; \"4\" (character 1) is no start character"},
        RefusedCase{"CodabarWithoutStop", Codabar, "A40156",
                    CodabarTakes + "; \"6\" (character 6) is no stop character"},
        RefusedCase{"CodabarLetterInside", Codabar, "A4E1B", CodabarTakes + ", not \"E\" (character 3)"},
        RefusedCase{"Code93OutsideAscii", Code93, "caf\xC3\xA9",
                    "CODE 93 takes ASCII characters, not U+00E9 (\xC3\xA9) (character 4)"},
        RefusedCase{"Code128WithoutACodeSet", Code128, "{X12",
                    Code128Takes + "; it begins with its code set, {A, {B or {C"},
        RefusedCase{
            "Code128UnknownFunction", Code128, "{A{9",
            Code128Takes +
                "; a brace takes A, B, C or 1 behind it, in sets A and B also 2, 3, 4 or S "
                "before a character of the other set, and in set B another brace, not \"9\" (character 4)"},
        RefusedCase{"Code128SetAHasNoLowerCase", Code128, "{Aabc",
                    Code128Takes + "; code set A takes 0x00 to 0x5F, not \"a\" (character 3)"},
        RefusedCase{"Code128SetCTakesPairsOnly", Code128, "{C\x64",
                    Code128Takes +
                        "; code set C takes bytes 0 to 99, each two digits, not \"d\" (character 3)"},
        RefusedCase{"Code128CodeSetAlone", Code128, "{B",
                    Code128Takes + ", and no character follows the code set"},
        RefusedCase{"Code128Euro", Code128, "Prix 9\xE2\x82\xAC",
                    Code128Takes + ", not U+20AC (\xE2\x82\xAC) (character 7)"},
        RefusedCase{"Code128PrefixCountsInTheLength", Code128, std::string(254, '1'),
                    Code128Takes + "; its command carries at most 253 characters, not 254"},
        RefusedCase{"Ean128WithoutParentheses", Ean128Auto, "0109501101530008",
                    Ean128Takes +
                        "; an application identifier in parentheses goes first, not \"0\" (character 1)"},
        RefusedCase{"Ean128FixedLengthTooShort", Ean128Auto, "(01)123",
                    Ean128Takes + "; (01) takes 14 digits, not 123"},
        RefusedCase{"Ean128IdentifierOfOneDigit", Ean128Auto, "(1)23",
                    Ean128Takes +
                        "; an application identifier is 2 to 4 digits in parentheses, which the one at "
                        "character 1 is not"},
        RefusedCase{"Ean128IdentifierLength", Ean128Auto, "(310)123456",
                    Ean128Takes + "; identifiers that begin with 31 have 4 digits, not (310)"},
        RefusedCase{"Ean128NoValue", Ean128Auto, "(10)(01)09501101530008",
                    Ean128Takes + "; (10) has no value"},
        RefusedCase{"Ean128OutsideTheGs1Set", Ean128Auto, "(10)A B",
                    Ean128Takes + ", not \" \" (character 6)"},
        RefusedCase{
            "QrCodeBeyondItsCommand", QrCode, std::string(94, 'q'),
            "QR Code takes characters of the printer's code page; its command carries at most 93 characters, "
            "not 94"},
        RefusedCase{"Empty", Ean13, "", Ean13Takes + ", and the data is empty"}),
    CaseName());

// --- The head -----------------------------------------------------------------------------------

TEST(BarcodeRules, BarsWiderThanTheHeadAreRefusedWithBothWidths) {
    // 12 characters and the two stars: 16 x 13 - 1 modules of 2 dots.
    EXPECT_EQ(
        PrintRefusal(Code39, Characters("ABCDEFGHIJKLMN"), 384, HeadText("RT37 Mobile")),
        "CODE 39 of 14 characters is 414 dots wide with modules of 2 dots, wider than the RT-37's head (384 "
        "dots)");
    // Two characters fewer: (12 + 2) x 13 - 1 = 181 modules, 362 dots at 2 dots each, which the
    // 384 dots hold. No value means there is nothing against printing.
    EXPECT_EQ(PrintRefusal(Code39, Characters("ABCDEFGHIJKL"), 384, HeadText("RT37 Mobile")), std::nullopt)
        << "362 dots";
    // The same 414 dots that the narrower head refuses; the width passed in decides, not the data.
    EXPECT_EQ(PrintRefusal(Code39, Characters("ABCDEFGHIJKLMN"), 576, HeadText("KVD-730")), std::nullopt);
    // 93 characters are also the most the QR command carries, so neither the length nor the width
    // stands in the way.
    EXPECT_EQ(PrintRefusal(QrCode, Characters(std::string(93, 'q')), 384, HeadText("RT37 Mobile")),
              std::nullopt)
        << "the printer fits a two-dimensional code to its head";
}

// The model is looked for inside the name, so words before it and a missing hyphen do no harm:
// "Pocket Print RT21" gives the RT-21.
TEST(HeadLimits, FollowTheModelTheNameHolds) {
    EXPECT_EQ(HeadLimitsFor("KVD-730").widthDots, 576);
    EXPECT_EQ(HeadLimitsFor("SQT-90").logoRows, 248);
    EXPECT_EQ(HeadLimitsFor("KVD-630").widthDots, 384);
    // A printer that has told no name still gets limits, not an error.
    EXPECT_EQ(HeadLimitsFor("").logoRows, 240);
    EXPECT_EQ(WidestHeadOfFamily(1), 384);
    EXPECT_EQ(WidestHeadOfFamily(3), 576);
    EXPECT_EQ(HeadText("Pocket Print RT21"), "the RT-21's head (384 dots)");
    // An unknown model is given a 384-dot head, the narrower of the two widths here, and the text
    // names no model.
    EXPECT_EQ(HeadText("Unheard-of 9000"), "the printer's head (384 dots)");
}

} // namespace
