// The print types' rules: which data the printer prints, what it adds, and how wide it comes out.
#include "driver/BarcodeRules.h"

#include "driver/TextCodePages.h"

#include <algorithm>
#include <limits>

namespace quillset {

namespace {

// Types from 65 on share the rows of the old ones: 65 is row 0, as type 0 is, and 73 is row 8,
// CODE 128.
constexpr std::uint8_t FirstCommandType = 65;
constexpr std::uint8_t LastOldCommandType = 6; // GS k 0 to 6: the first seven, ended by a NUL
constexpr std::uint8_t Code128Type = 8;
constexpr std::string_view Code128NamedSet = "{B";
// Data of fewer characters cannot both name a code set and hold one.
constexpr std::size_t Code128OwnSetFrom = 3;

constexpr std::string_view Code39Set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr std::string_view CodabarSet = "0123456789-$:/.+";
// The characters CODE 93 has a symbol of its own for; every other ASCII character takes two.
constexpr std::string_view Code93Set = Code39Set;
// The GS1 character set, but for the parentheses that delimit the application identifiers.
constexpr std::string_view Gs1Set = "!\"%&'*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_"
                                    "abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t Gs1DataMax = 48; // characters of a GS1-128 symbol, identifiers included

// The widths the head prints the two-width symbologies with: CODE 39 and CODABAR with wide
// elements of two modules, ITF of three (the standards allow 2 to 3).
constexpr int Code39Modules = 13;  // three wide elements, six narrow, and the gap behind
constexpr int ItfPairModules = 18; // two digits: four wide elements, six narrow
// The start is four narrow elements, 4 modules; the stop is one wide element of three and two
// narrow, 5 modules.
constexpr int ItfStartStopModules = 9;
constexpr int CodabarNarrowModules = 10; // 0-9 - $: two wide elements, five narrow, the gap
constexpr int CodabarWideModules = 11;   // : / . + and A-D: three wide, four narrow, the gap
constexpr int Code93Modules = 9;
constexpr int Code93FixedSymbols = 4; // start, the two check characters, stop
constexpr int Code128Modules = 11;
// Two modules longer than the other symbols, for the bar that closes the barcode.
constexpr int Code128StopModules = 13;

bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// The range test comes before the cast: U+0141 cut down to a char would be "A" and would be found
// in the set.
bool In(std::string_view set, char32_t c) {
    return c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

// "q" for a character one can read, U+000A or U+20AC (€) for the others.
std::string Named(char32_t c) {
    if (c >= 0x20 && c < 0x7F)
        return "\"" + std::string(1, static_cast<char>(c)) + "\"";
    return CharacterName(c);
}

// Keeps one byte of each character, so a character above 0xFF would lose its upper part.
std::string Ascii(std::u32string_view data) {
    std::string text;
    for (const char32_t c : data)
        text += static_cast<char>(c);
    return text;
}

// A result without a symbol. why continues the sentence that the rule's name and takes begin, so
// it brings its own punctuation.
BarcodeCheck Refused(const BarcodeRule& rule, const std::string& why) {
    return {std::nullopt, std::string(rule.name) + " takes " + std::string(rule.takes) + why};
}

// The data's characters with the place an operator counts them at: the printer's data may
// carry a prefix the operator did not type.
struct Data {
    // A view, so the string behind it has to live until the check is done.
    std::u32string_view characters;
    std::size_t prefix = 0;

    // index counts from 0 and includes the prefix: with a prefix of 2, index 2 is told as
    // character 1. It must lie behind the prefix, or the subtraction gives no place an operator
    // could count.
    std::string At(std::size_t index) const {
        return Named(characters[index]) + " (character " + std::to_string(index + 1 - prefix) + ")";
    }
};

// --- EAN and UPC ------------------------------------------------------------------------------

// UPC-E stands for a UPC-A whose zeros it leaves out; its check digit is that UPC-A's.
std::string UpcAOfUpcE(const std::string& digits) {
    // digits is the number system digit and the six digits of the symbol; the last of the six
    // tells where the zeros were. "0123456" ends in 6, so it becomes 0, 12345, 0000, 6:
    // "01234500006". Each case gives ten digits, eleven with the first.
    const std::string n = digits.substr(1, 6);
    std::string body;
    switch (n[5]) {
    case '0':
    case '1':
    case '2':
        body = n.substr(0, 2) + n[5] + "0000" + n.substr(2, 3);
        break;
    case '3':
        body = n.substr(0, 3) + "00000" + n.substr(3, 2);
        break;
    case '4':
        body = n.substr(0, 4) + "00000" + n[4];
        break;
    default:
        body = n.substr(0, 5) + "0000" + n[5];
        break;
    }
    return digits.substr(0, 1) + body;
}

// Weights 3 and 1 from the rightmost digit on.
char Modulo10CheckDigit(const std::string& digits) {
    // Expects the digits without their check digit, or the weights would fall on the wrong places.
    // For "01234500006" the sum is 45 and the check digit 5; the outer remainder turns 10 into 0
    // when the sum is already a multiple of ten.
    int sum = 0;
    int weight = 3;
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit, weight = 4 - weight)
        sum += (*digit - '0') * weight;
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

BarcodeCheck CheckEanUpc(const BarcodeRule& rule, const Data& data) {
    const std::u32string_view digits = data.characters;
    // shortest is the length without the check digit, so the data may come with it or without it.
    if (digits.size() != rule.shortest && digits.size() != rule.shortest + 1)
        return Refused(rule, ", not " + std::to_string(digits.size()) + " characters");
    const bool upcE = rule.layout == BarcodeLayout::UpcE;
    if (upcE && digits[0] != U'0' && digits[0] != U'1')
        return Refused(rule, ", not " + data.At(0) + " first");
    const std::string body = Ascii(digits.substr(0, rule.shortest));
    // A UPC-E's digit has to be worked out on the expanded form, as its own digits would give
    // another sum.
    const char check = Modulo10CheckDigit(upcE ? UpcAOfUpcE(body) : body);
    if (digits.size() > rule.shortest && static_cast<char>(digits.back()) != check)
        return Refused(rule, ": the check digit of " + body + " is " + check);
    // Adding the computed digit makes both ways of giving the data end in the same symbol.
    const std::string whole = body + check;
    return {BarcodeSymbol{whole, whole, {}, rule.modules}, {}};
}

// --- CODE 39, ITF, CODABAR, CODE 93 -----------------------------------------------------------

BarcodeCheck CheckCode39(const BarcodeRule& rule, const Data& data) {
    std::u32string_view inner = data.characters;
    std::size_t first = 0;
    const char32_t star = rule.startStop.front();
    // "*AB*" and "AB" give the same symbol. A single star is left in place and then refused below,
    // since Code39Set has no star; "**" is refused as empty. first keeps the places in the message
    // those of the data as given.
    if (inner.size() >= 2 && inner.front() == star && inner.back() == star) {
        inner = inner.substr(1, inner.size() - 2);
        first = 1;
    }
    if (inner.empty())
        return Refused(rule, ", and nothing stands between the stars");
    for (std::size_t i = 0; i < inner.size(); ++i)
        if (!In(Code39Set, inner[i]))
            return Refused(rule, ", not " + data.At(first + i));
    const std::string text = Ascii(inner);
    // The two added characters are the start and stop stars, and the gap behind the last one is
    // not counted: "AB" takes 13 * 4 - 1 = 51 modules.
    const int modules = Code39Modules * static_cast<int>(inner.size() + 2) - 1;
    return {BarcodeSymbol{text, "*" + text + "*", {}, modules}, {}};
}

BarcodeCheck CheckItf(const BarcodeRule& rule, const Data& data) {
    // ITF draws digits in pairs, one in the bars and one in the spaces between them, so an odd
    // digit has no partner.
    if (data.characters.size() % 2 != 0)
        return Refused(rule, ", not " + std::to_string(data.characters.size()));
    const std::string digits = Ascii(data.characters);
    // "1234" is two pairs: 18 * 2 + 9 = 45 modules.
    const int modules = ItfPairModules * static_cast<int>(digits.size() / 2) + ItfStartStopModules;
    return {BarcodeSymbol{digits, digits, {}, modules}, {}};
}

BarcodeCheck CheckCodabar(const BarcodeRule& rule, const Data& data) {
    const std::u32string_view characters = data.characters;
    // Check has refused empty data by now, so this does not wrap below zero.
    const std::size_t last = characters.size() - 1;
    for (const std::size_t end : {std::size_t{0}, last})
        if (!In(rule.startStop, characters[end]))
            return Refused(rule,
                           "; " + data.At(end) + " is no " + (end == 0 ? "start" : "stop") + " character");
    int modules = 0;
    for (std::size_t i = 0; i <= last; ++i) {
        // Takes lets A to D pass anywhere, so this is where a letter between the ends is refused,
        // as the B in "A1B2C". The ends count as wide: "A12B" takes 11 + 10 + 10 + 11 = 42
        // modules.
        if (i != 0 && i != last && !In(CodabarSet, characters[i]))
            return Refused(rule, ", not " + data.At(i));
        const bool narrow = i != 0 && i != last && In("0123456789-$", characters[i]);
        modules += narrow ? CodabarNarrowModules : CodabarWideModules;
    }
    const std::string text = Ascii(characters);
    return {BarcodeSymbol{text, text, {}, modules}, {}};
}

BarcodeCheck CheckCode93(const Data& data) {
    int symbols = Code93FixedSymbols;
    // "Aa" takes 4 + 1 + 2 = 7 symbols, as the small letter needs a shift symbol before it. That
    // makes 9 * 7 + 1 = 64 modules, the last one being the bar that ends the stop.
    for (const char32_t c : data.characters)
        symbols += In(Code93Set, c) ? 1 : 2;
    const std::string text = Ascii(data.characters);
    return {BarcodeSymbol{text, text, {}, Code93Modules * symbols + 1}, {}};
}

// --- The CODE 128 kinds -----------------------------------------------------------------------

enum CodeSet : int { SetA, SetB, SetC };
constexpr int NoSet = -1;

constexpr std::uint8_t Fnc1 = 102;
constexpr std::uint8_t Fnc2 = 97;
constexpr std::uint8_t Fnc3 = 96;
constexpr std::uint8_t Shift = 98;
constexpr std::array<std::uint8_t, 3> StartValues{103, 104, 105};
// The symbol that changes to set A, B or C, in the sets it can be given in.
constexpr std::array<std::uint8_t, 3> ChangeValues{101, 100, 99};
// FNC4 shares its symbol with the change to the set it is given in.
constexpr std::array<std::uint8_t, 2> Fnc4Values{101, 100};
constexpr std::uint8_t Modulo = 103;
// Among the characters the printer lays out itself, FNC1.
constexpr int Fnc1Character = -1;

// Answers for sets A and B; set C takes pairs of digits, and its callers deal with it before they
// ask here.
bool InSet(int set, int c) {
    if (c == Fnc1Character)
        return true;
    return set == SetA ? c >= 0 && c < 0x60 : c >= 0x20 && c < 0x80;
}

// The symbol value of a character that InSet has accepted. The sets agree from 0x20 to 0x5F, where
// "A" is 33 in both; set A puts the control characters behind those, so a line feed is 10 + 64 =
// 74.
std::uint8_t ValueIn(int set, int c) {
    if (c == Fnc1Character)
        return Fnc1;
    return static_cast<std::uint8_t>(set == SetA && c < 0x20 ? c + 64 : c - 0x20);
}

int OtherOf(int set) {
    return set == SetA ? SetB : SetA;
}

// The start and the data's symbols, then the check: the start and the first symbol weigh 1,
// every later symbol its place.
BarcodeSymbol Code128Symbol(std::vector<std::uint8_t> values, std::string text) {
    // values comes with the start symbol in front, which puts the first data symbol at index 1,
    // its weight. For "A" in set B the sum is 104 + 33 = 137, the check 137 - 103 = 34, and the
    // width 11 * 3 + 13 = 46 modules.
    int sum = values.front();
    for (std::size_t i = 1; i < values.size(); ++i)
        sum += static_cast<int>(i * values[i] % Modulo);
    values.push_back(static_cast<std::uint8_t>(sum % Modulo));
    const int modules = Code128Modules * static_cast<int>(values.size()) + Code128StopModules;
    return BarcodeSymbol{text, text, std::move(values), modules};
}

// Gives nothing for FNC1 and control characters, so they leave no trace in the text.
std::string Printable(int c) {
    return c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string();
}

// Data that names its own code sets: "{A", "{B" and "{C" change to a set, "{S" takes the next
// character from the other of A and B, "{1" to "{4" are the function characters and "{{" is a
// brace; in set C each byte, 0 to 99, stands for two digits.
class Code128Reader {
public:
    Code128Reader(const BarcodeRule& rule, const Data& data) : rule_(rule), data_(data) {}

    // Walks the data once and moves its results out at the end, so a reader serves for one call.
    // Character and Function each step i_ past what they took, or return the reason for a refusal,
    // which ends the walk.
    BarcodeCheck Read() {
        const std::u32string_view d = data_.characters;
        const int first = d.size() >= 2 && d[0] == U'{' ? SetOf(d[1]) : NoSet;
        if (first == NoSet)
            return Refused(rule_, "; it begins with its code set, {A, {B or {C");
        set_ = first;
        values_ = {StartValues[static_cast<std::size_t>(first)]};
        for (i_ = 2; i_ < d.size();)
            if (const std::optional<std::string> wrong = d[i_] == U'{' ? Function() : Character())
                return Refused(rule_, *wrong);
        // Set changes and function characters do not count: "{B{1" has a symbol for FNC1 and is
        // still refused.
        if (characters_ == 0)
            return Refused(rule_, ", and no character follows the code set");
        return {Code128Symbol(std::move(values_), std::move(text_)), {}};
    }

private:
    static int SetOf(char32_t c) { return c == U'A' ? SetA : c == U'B' ? SetB : c == U'C' ? SetC : NoSet; }

    std::optional<std::string> Character() {
        const char32_t c = data_.characters[i_];
        if (set_ == SetC) {
            // The byte itself is the symbol value: bytes 12 and 5 give the symbols 12 and 5 and
            // the text "1205". Splitting it into tens and units keeps the leading zero.
            if (c > 99)
                return "; code set C takes bytes 0 to 99, each two digits, not " + data_.At(i_);
            values_.push_back(static_cast<std::uint8_t>(c));
            text_ += std::to_string(c / 10) + std::to_string(c % 10);
        } else {
            if (!InSet(set_, static_cast<int>(c)))
                return std::string("; code set ") +
                       (set_ == SetA ? "A takes 0x00 to 0x5F" : "B takes 0x20 to 0x7F") + ", not " +
                       data_.At(i_);
            values_.push_back(ValueIn(set_, static_cast<int>(c)));
            text_ += Printable(static_cast<int>(c));
        }
        ++characters_;
        ++i_;
        return std::nullopt;
    }

    std::optional<std::string> Function() {
        const std::u32string_view d = data_.characters;
        if (i_ + 1 == d.size())
            return "; a brace ends it, where {{ stands for one";
        const char32_t code = d[i_ + 1];
        // i_ moves past the brace and its letter before the cases are tried, so the place is kept
        // for the message at the end.
        const std::size_t at = i_;
        i_ += 2;
        if (const int set = SetOf(code); set != NoSet) {
            // Naming the set that is already in force is allowed and costs no symbol.
            if (set != set_)
                values_.push_back(ChangeValues[static_cast<std::size_t>(set)]);
            set_ = set;
            return std::nullopt;
        }
        if (code == U'1') {
            values_.push_back(Fnc1);
            return std::nullopt;
        }
        // In set C the values 96, 97 and 98 are pairs of digits, and Fnc4Values has no entry for
        // it, so these functions belong to A and B. FNC1 has the same value in all three sets and
        // is dealt with before.
        const bool setAOrB = set_ != SetC;
        if (setAOrB && (code == U'2' || code == U'3' || code == U'4')) {
            values_.push_back(code == U'2'   ? Fnc2
                              : code == U'3' ? Fnc3
                                             : Fnc4Values[static_cast<std::size_t>(set_)]);
            return std::nullopt;
        }
        // i_ now stands on the character to be shifted. In set A, "{Sa" gives 98 and then 65, the
        // value of "a" in set B, and set A stays in force. A "{S" at the end, or before a
        // character the other set lacks, falls through to the refusal.
        if (setAOrB && code == U'S' && i_ < d.size() && InSet(OtherOf(set_), static_cast<int>(d[i_]))) {
            values_.push_back(Shift);
            values_.push_back(ValueIn(OtherOf(set_), static_cast<int>(d[i_])));
            text_ += Printable(static_cast<int>(d[i_]));
            ++characters_;
            ++i_;
            return std::nullopt;
        }
        // Set A has no brace and set C takes bytes up to 99, so the doubled brace works in set B
        // alone.
        if (set_ == SetB && code == U'{') {
            values_.push_back(ValueIn(SetB, '{'));
            text_ += '{';
            ++characters_;
            return std::nullopt;
        }
        return "; a brace takes A, B, C or 1 behind it, in sets A and B also 2, 3, 4 or S before a character "
               "of "
               "the other set, and in set B another brace, not " +
               data_.At(at + 1);
    }

    const BarcodeRule& rule_;
    const Data& data_;
    int set_ = SetB;
    std::size_t i_ = 0;
    std::vector<std::uint8_t> values_;
    std::string text_;
    std::size_t characters_ = 0;
};

// The code sets that take the fewest symbols: the printer lays out AUTO data itself, and a
// shorter barcode fits more data on the head.
class Code128Layout {
public:
    explicit Code128Layout(std::vector<int> characters) : c_(std::move(characters)) {}

    // Works from the last character to the first: cost_[i][set] is the fewest symbols that take
    // everything from character i on when set is in force, and step_ keeps the choice behind it.
    // Then it follows the steps from the front and writes the symbols. It needs at least one
    // character. "A1234" becomes 104, 33, 99, 12, 34, as changing to set C saves a symbol; "A12"
    // stays in set B, where changing would save none.
    std::vector<std::uint8_t> Values() {
        const std::size_t n = c_.size();
        // One row more than there are characters: behind the last one nothing is left to pay for,
        // so its costs are 0.
        cost_.assign(n + 1, {0, 0, 0});
        step_.assign(n + 1, {});
        for (std::size_t i = n; i-- > 0;)
            for (const int set : {SetA, SetB, SetC})
                Plan(i, set);
        // Compares the ways that begin without a change, since the start symbol can name the
        // better set at no extra cost. Set B keeps a tie because the others must be strictly
        // cheaper.
        int set = SetB;
        for (const int start : {SetC, SetA})
            if (Direct(0, start).cost < Direct(0, set).cost)
                set = start;
        std::vector<std::uint8_t> values{StartValues[static_cast<std::size_t>(set)]};
        for (std::size_t i = 0; i < n;) {
            const Step& step = step_[i][static_cast<std::size_t>(set)];
            // The step may belong to another set than the one in force; its change symbol has to
            // come before the characters, because Emit writes them in the new set.
            if (step.set != set) {
                values.push_back(ChangeValues[static_cast<std::size_t>(step.set)]);
                set = step.set;
            }
            Emit(values, i, set, step);
            i += step.taken;
        }
        return values;
    }

private:
    // Half the range leaves room for the symbols added to it, so the sums compared in Direct and
    // Plan cannot overflow.
    static constexpr int Impossible = std::numeric_limits<int>::max() / 2;

    struct Step {
        int cost = Impossible;
        int set = SetB;        // the set the characters are taken in
        std::size_t taken = 1; // characters
        bool shifted = false;
    };

    // False past the end, so Direct may ask for the digit behind the last character.
    bool Digit(std::size_t i) const { return i < c_.size() && c_[i] >= '0' && c_[i] <= '9'; }

    int CostAt(std::size_t i, int set) const { return cost_[i][static_cast<std::size_t>(set)]; }

    // The cheapest way on from character i in the set, without changing set first.
    Step Direct(std::size_t i, int set) const {
        // Set C takes FNC1 alone or two digits at a time; anything else stays Impossible there.
        // Sets A and B take their own characters for one symbol and the other set's for two, shift
        // included, and stay in force. The cost of the rest comes from rows already filled, which
        // is why Plan runs backwards.
        Step best{Impossible, set, 1, false};
        const auto consider = [&](int cost, std::size_t taken, bool shifted) {
            if (cost < best.cost)
                best = Step{cost, set, taken, shifted};
        };
        if (set == SetC) {
            if (c_[i] == Fnc1Character)
                consider(1 + CostAt(i + 1, SetC), 1, false);
            else if (Digit(i) && Digit(i + 1))
                consider(1 + CostAt(i + 2, SetC), 2, false);
            return best;
        }
        if (InSet(set, c_[i]))
            consider(1 + CostAt(i + 1, set), 1, false);
        else if (InSet(OtherOf(set), c_[i]))
            consider(2 + CostAt(i + 1, set), 1, true);
        return best;
    }

    // Weighs going on in the set against one change first, which costs a symbol more. A change
    // must be strictly cheaper, so equal ways stay in the current set; among equally cheap
    // changes, C comes before B and B before A.
    void Plan(std::size_t i, int set) {
        Step best = Direct(i, set);
        for (const int other : {SetC, SetB, SetA}) {
            if (other == set)
                continue;
            Step changed = Direct(i, other);
            if (changed.cost != Impossible && 1 + changed.cost < best.cost) {
                changed.cost += 1;
                best = changed;
            }
        }
        cost_[i][static_cast<std::size_t>(set)] = best.cost;
        step_[i][static_cast<std::size_t>(set)] = best;
    }

    // Writes what Direct priced, so the two must agree on how many symbols each kind of step
    // takes. A line feed between "a" and "b" in set B is written shifted, as 98 and 74: four
    // symbols for the three characters, where changing to set A and back would take five.
    void Emit(std::vector<std::uint8_t>& values, std::size_t i, int set, const Step& step) const {
        if (set == SetC) {
            // For a pair, Direct has made sure that the second digit is there.
            values.push_back(c_[i] == Fnc1Character
                                 ? Fnc1
                                 : static_cast<std::uint8_t>((c_[i] - '0') * 10 + c_[i + 1] - '0'));
            return;
        }
        if (step.shifted) {
            values.push_back(Shift);
            values.push_back(ValueIn(OtherOf(set), c_[i]));
            return;
        }
        values.push_back(ValueIn(set, c_[i]));
    }

    std::vector<int> c_;
    std::vector<std::array<int, 3>> cost_;
    std::vector<std::array<Step, 3>> step_;
};

BarcodeCheck CheckCode128Auto(const Data& data) {
    // The text is taken from the characters before they are moved into the layout.
    std::vector<int> characters(data.characters.begin(), data.characters.end());
    std::string text;
    for (const int c : characters)
        text += Printable(c);
    return {Code128Symbol(Code128Layout(std::move(characters)).Values(), text), {}};
}

// The element strings whose length GS1 fixes, by the first two digits of their identifier: they
// need no FNC1 behind them.
struct Gs1FixedLength {
    // identifier is the number of digits in the parentheses and value the number behind them: "31"
    // stands for identifiers of 4 digits with values of 6.
    std::string_view first;
    std::size_t identifier;
    std::size_t value;
};
constexpr std::array<Gs1FixedLength, 22> Gs1FixedLengths{{
    {"00", 2, 18}, {"01", 2, 14}, {"02", 2, 14}, {"03", 2, 14}, {"04", 2, 16}, {"11", 2, 6},
    {"12", 2, 6},  {"13", 2, 6},  {"14", 2, 6},  {"15", 2, 6},  {"16", 2, 6},  {"17", 2, 6},
    {"18", 2, 6},  {"19", 2, 6},  {"20", 2, 2},  {"31", 4, 6},  {"32", 4, 6},  {"33", 4, 6},
    {"34", 4, 6},  {"35", 4, 6},  {"36", 4, 6},  {"41", 3, 13},
}};

const Gs1FixedLength* FixedLengthOf(const std::string& identifier) {
    // The first two digits differ from row to row, so at most one row matches.
    const auto* row = std::find_if(Gs1FixedLengths.begin(), Gs1FixedLengths.end(),
                                   [&](const Gs1FixedLength& r) { return identifier.starts_with(r.first); });
    return row == Gs1FixedLengths.end() ? nullptr : row;
}

// Reads one "(identifier)value" element per round and gathers the characters without their
// parentheses; the code sets are laid out at the end, over all elements together. "(10)AB(21)7"
// becomes FNC1, 10AB, FNC1, 217.
BarcodeCheck CheckGs1(const BarcodeRule& rule, const Data& data) {
    const std::u32string_view d = data.characters;
    // FNC1 right behind the start symbol is what marks a CODE 128 as GS1-128.
    std::vector<int> characters{Fnc1Character};
    std::size_t i = 0;
    while (i < d.size()) {
        if (d[i] != U'(')
            return Refused(rule, "; an application identifier in parentheses goes first, not " + data.At(i));
        // Without a closing parenthesis the identifier is left empty and fails the length test, so
        // close is a real place from there on.
        const std::size_t close = d.find(U')', i);
        const std::string identifier =
            close == std::u32string_view::npos ? "" : Ascii(d.substr(i + 1, close - i - 1));
        if (identifier.size() < 2 || identifier.size() > 4 ||
            !std::all_of(identifier.begin(), identifier.end(), [](char c) { return IsDigit(c); }))
            return Refused(rule,
                           "; an application identifier is 2 to 4 digits in parentheses, which the one at "
                           "character " +
                               std::to_string(i + 1) + " is not");
        // A value runs to the next opening parenthesis or to the end of the data; min turns "not
        // found" into the end.
        const std::size_t next = std::min(d.find(U'(', close), d.size());
        const std::u32string_view value = d.substr(close + 1, next - close - 1);
        const Gs1FixedLength* fixed = FixedLengthOf(identifier);
        const std::string element = "(" + identifier + ")";
        if (fixed && identifier.size() != fixed->identifier)
            return Refused(rule, "; identifiers that begin with " + std::string(fixed->first) + " have " +
                                     std::to_string(fixed->identifier) + " digits, not " + element);
        if (value.empty())
            return Refused(rule, "; " + element + " has no value");
        if (fixed && (value.size() != fixed->value || !std::all_of(value.begin(), value.end(), IsDigit)))
            return Refused(rule, "; " + element + " takes " + std::to_string(fixed->value) + " digits, not " +
                                     Ascii(value));
        // Takes lets both parentheses pass, so a stray closing one is caught here: in "(10)A)" it
        // is told as character 6.
        for (std::size_t v = 0; v < value.size(); ++v)
            if (!In(Gs1Set, value[v]))
                return Refused(rule, ", not " + data.At(close + 1 + v));
        characters.insert(characters.end(), identifier.begin(), identifier.end());
        characters.insert(characters.end(), value.begin(), value.end());
        // A value of open length needs FNC1 to show where it ends, but not when it is the last
        // one.
        if (!fixed && next < d.size())
            characters.push_back(Fnc1Character);
        i = next;
    }
    // The separators take up symbols but do not count towards the limit.
    const auto dataCharacters = static_cast<std::size_t>(
        std::count_if(characters.begin(), characters.end(), [](int c) { return c != Fnc1Character; }));
    if (dataCharacters > Gs1DataMax)
        return Refused(rule, ", at most " + std::to_string(Gs1DataMax) +
                                 " characters without the parentheses, not " +
                                 std::to_string(dataCharacters));
    return {Code128Symbol(Code128Layout(std::move(characters)).Values(), Ascii(d)), {}};
}

// --- Any type ---------------------------------------------------------------------------------

bool Takes(BarcodeCharacters characters, char32_t c) {
    switch (characters) {
    case BarcodeCharacters::Digits:
        return IsDigit(c);
    case BarcodeCharacters::Code39:
        return In(Code39Set, c) || c == U'*';
    case BarcodeCharacters::Codabar:
        return In(CodabarSet, c) || In("ABCD", c);
    case BarcodeCharacters::Ascii:
        return c < 0x80;
    case BarcodeCharacters::Gs1:
        return In(Gs1Set, c) || c == U'(' || c == U')';
    case BarcodeCharacters::Any:
        return true;
    }
    return false;
}

// The tests common to all types, then the layout's own. The layout checks rely on the order: they
// get data that is not empty, is within the rule's lengths and holds characters the rule knows.
BarcodeCheck Check(const BarcodeRule& rule, const Data& data) {
    const std::size_t given = data.characters.size() - data.prefix;
    if (given == 0)
        return Refused(rule, ", and the data is empty");
    // An EAN or UPC is as long as its symbol; the others as long as their command carries.
    const bool fixedLength = rule.checkDigit == BarcodeCheckDigit::Modulo10;
    const std::string wrongLength = ", not " + std::to_string(given) + " characters";
    // longest counts the prefix, because the command carries it too; the message takes it off
    // again, so the operator reads how much may be typed.
    if (data.characters.size() > rule.longest)
        return Refused(rule, fixedLength ? wrongLength
                                         : "; its command carries at most " +
                                               std::to_string(rule.longest - data.prefix) +
                                               " characters, not " + std::to_string(given));
    for (std::size_t i = data.prefix; i < data.characters.size(); ++i)
        if (!Takes(rule.characters, data.characters[i]))
            return Refused(rule, ", not " + data.At(i));
    // Comes after the characters, so short data with a wrong character is refused for the
    // character.
    if (data.characters.size() < rule.shortest)
        return Refused(rule, wrongLength);
    switch (rule.layout) {
    case BarcodeLayout::EanUpc:
    case BarcodeLayout::UpcE:
        return CheckEanUpc(rule, data);
    case BarcodeLayout::Code39:
        return CheckCode39(rule, data);
    case BarcodeLayout::Itf:
        return CheckItf(rule, data);
    case BarcodeLayout::Codabar:
        return CheckCodabar(rule, data);
    case BarcodeLayout::Code93:
        return CheckCode93(data);
    case BarcodeLayout::Code128:
        return Code128Reader(rule, data).Read();
    case BarcodeLayout::Code128Auto:
        return CheckCode128Auto(data);
    case BarcodeLayout::Gs1_128:
        return CheckGs1(rule, data);
    case BarcodeLayout::TwoDimensional:
        break;
    }
    // No width is worked out for these types. With 0 modules the width test in PrintRefusal lets
    // them pass.
    return {BarcodeSymbol{Ascii(data.characters), {}, {}, 0}, {}};
}

// A brace with two characters behind it is enough, whatever they are: "{x1" gets no prefix, and
// Code128Reader then refuses it for its missing code set. A lone "{B" counts as plain data.
bool NamesItsOwnSet(std::u32string_view data) {
    return data.starts_with(U'{') && data.size() >= Code128OwnSetFrom;
}

} // namespace

// Checks data as an operator types it. CODE 128 data without a code set is read in set B, so "AB"
// is checked as "{BAB"; a brace in it still has to be doubled, as the reader takes it for a
// function.
BarcodeCheck CheckBarcodeData(std::uint8_t printType, std::u32string_view data) {
    if (printType >= BarcodeRules.size())
        return {std::nullopt, "there is no print type " + std::to_string(printType)};
    const BarcodeRule& rule = BarcodeRules[printType];
    if (printType != Code128Type || NamesItsOwnSet(data))
        return Check(rule, Data{data, 0});
    std::u32string named(Code128NamedSet.begin(), Code128NamedSet.end());
    named += data;
    // The prefix length goes along so that messages count from the first typed character. named
    // outlives the call, which Data's view needs.
    return Check(rule, Data{named, Code128NamedSet.size()});
}

// Checks the bytes of a barcode command as they stand. No code set is added, so CODE 128 data has
// to begin with its own.
BarcodeCheck CheckBarcodeCommand(std::uint8_t commandType, std::string_view data) {
    // For the types from 7 to 64 this number means nothing, and the test below turns them away
    // before it is used.
    const std::size_t index =
        commandType <= LastOldCommandType ? commandType : std::size_t(commandType) - FirstCommandType;
    if (commandType > LastOldCommandType && commandType < FirstCommandType)
        return {std::nullopt, "there is no barcode type " + std::to_string(commandType)};
    // The last row has no command type here; it is reached through its print type.
    if (index >= BarcodeRules.size() - 1)
        return {std::nullopt, "there is no barcode type " + std::to_string(commandType)};
    std::u32string characters;
    for (const char byte : data)
        characters += static_cast<char32_t>(static_cast<unsigned char>(byte));
    return Check(BarcodeRules[index], Data{characters, 0});
}

// The data to send for a print type. It adds the prefix on the same condition as CheckBarcodeData,
// and the two must change together, or the printer would get other data than was checked.
std::string BarcodeCommandData(std::uint8_t printType, std::string_view data) {
    const bool named = data.starts_with('{') && data.size() >= Code128OwnSetFrom;
    if (printType != Code128Type || named)
        return std::string(data);
    return std::string(Code128NamedSet) + std::string(data);
}

bool IsTwoDimensional(std::uint8_t printType) {
    // The bound is tested first, so a number past the table gives false.
    return printType < BarcodeRules.size() && BarcodeRules[printType].layout == BarcodeLayout::TwoDimensional;
}

std::optional<std::string> PrintRefusal(std::uint8_t printType, std::u32string_view data, int headDots,
                                        const std::string& head) {
    const BarcodeCheck check = CheckBarcodeData(printType, data);
    if (!check.symbol)
        return check.refusal;
    // A barcode exactly as wide as the head is accepted. The message gets data.size(), which
    // leaves out an added code set.
    if (check.symbol->modules * PrintedModuleWidth > headDots)
        return TooWideText(printType, data.size(), *check.symbol, PrintedModuleWidth, head);
    return std::nullopt;
}

// Looks the name up without a bounds test, so printType has to be one that was checked before. 46
// modules of 3 dots are told as 138 dots.
std::string TooWideText(std::uint8_t printType, std::size_t characters, const BarcodeSymbol& symbol,
                        int moduleWidth, const std::string& head) {
    return std::string(BarcodeRules[printType].name) + " of " + std::to_string(characters) +
           " characters is " + std::to_string(symbol.modules * moduleWidth) + " dots wide with modules of " +
           std::to_string(moduleWidth) + " dots, wider than " + head;
}

} // namespace quillset
