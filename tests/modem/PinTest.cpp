/*
 * Runs CheckPin against a simulated SIM and compares the result, the +CPIN= commands the modem
 * received and the state the SIM ends in with a table row. Each test starts its own multiplexed
 * simulator, whose SIM is set up in the config callback before it runs. In the first table, result
 * 0 goes with a SIM left ready, 1 with one that still wants its PIN and 2 with one that wants its
 * PUK.
 */
#include "ModemBench.h"
#include "modem/AtEngine.h"
#include "support/NamedCase.h"

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

using Lines = std::vector<std::string>;
using sim::SimCard;

constexpr std::string_view SimPin = "1234";
constexpr std::string_view SimPuk = "12345678";

struct PinCase {
    std::string name;
    SimCard card;
    int attempts;
    std::string pin;
    std::string puk;
    int result;
    Lines answers; // the +CPIN= commands the SIM got
    SimCard cardAfter;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class CheckPinAnswers : public ModemBench, public testing::WithParamInterface<PinCase> {};

// Order and repeats are kept, so a code sent twice in one call fails against a row that lists it
// once.
Lines Answers(const Lines& commands) {
    Lines answers;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(answers),
                 [](const std::string& command) { return command.starts_with("AT+CPIN="); });
    return answers;
}

} // namespace

TEST_P(CheckPinAnswers, AtMostOncePerCall) {
    const PinCase& row = GetParam();
    StartMultiplexed([&](sim::ModemConfig& config) {
        config.sim = row.card;
        config.pinAttempts = row.attempts;
        config.pin = SimPin;
        config.puk = SimPuk;
    });
    EXPECT_EQ(CheckPin(row.pin, row.puk), row.result);
    EXPECT_EQ(Answers(Commands()), row.answers);
    EXPECT_EQ(modem->Status().sim, row.cardAfter);
}

// A wrong PIN with 3 attempts left leaves the SIM wanting its PIN, result 1; with 1 attempt left
// it uses that up, so the SIM wants its PUK and the result is 2. In a PUK command the PUK comes
// first, then the new PIN, which therefore need not match the configured one.
INSTANTIATE_TEST_SUITE_P(
    Sim, CheckPinAnswers,
    testing::Values(
        PinCase{"Ready", SimCard::Ready, 3, "", "", 0, {}, SimCard::Ready},
        PinCase{"PinWantedNoneGiven", SimCard::PinRequired, 3, "", "", 1, {}, SimCard::PinRequired},
        PinCase{"RightPin", SimCard::PinRequired, 3, "1234", "", 0, {"AT+CPIN=1234"}, SimCard::Ready},
        PinCase{"WrongPinIsTriedOnce",
                SimCard::PinRequired,
                3,
                "9999",
                "",
                1,
                {"AT+CPIN=9999"},
                SimCard::PinRequired},
        PinCase{"WrongPinOnTheLastAttempt",
                SimCard::PinRequired,
                1,
                "9999",
                "",
                2,
                {"AT+CPIN=9999"},
                SimCard::PukRequired},
        PinCase{"PukWantedWithoutPuk", SimCard::PukRequired, 3, "4321", "", 2, {}, SimCard::PukRequired},
        PinCase{"PukWantedWithoutPin", SimCard::PukRequired, 3, "", "12345678", 2, {}, SimCard::PukRequired},
        PinCase{"RightPuk",
                SimCard::PukRequired,
                3,
                "4321",
                "12345678",
                0,
                {"AT+CPIN=12345678,4321"},
                SimCard::Ready},
        PinCase{"WrongPukIsTriedOnce",
                SimCard::PukRequired,
                3,
                "4321",
                "87654321",
                2,
                {"AT+CPIN=87654321,4321"},
                SimCard::PukRequired}),
    CaseName());

namespace {

struct UnsafeCodeCase {
    std::string name;
    std::string pin;
    std::string puk;
};

class UnsafeCodes : public ModemBench, public testing::WithParamInterface<UnsafeCodeCase> {};

} // namespace

TEST_P(UnsafeCodes, AreRefusedBeforeAnythingIsSent) {
    StartMultiplexed([](sim::ModemConfig& config) { config.sim = SimCard::PukRequired; });
    EXPECT_EQ(CheckPin(GetParam().pin, GetParam().puk), -1);
    EXPECT_EQ(LastError(), ModemError::UnsafeText);
    // Not even a question about the SIM's state may go out, so the codes have to be checked before
    // the first exchange.
    EXPECT_TRUE(ModemHearsNothing());
}

// Sent unchecked, the line end would finish the PIN command and make AT+CFUN=0 a second one, and
// the comma would split one code into two parameters.
INSTANTIATE_TEST_SUITE_P(Codes, UnsafeCodes,
                         testing::Values(UnsafeCodeCase{"PinWithLineEnd", "12\r\nAT+CFUN=0", ""},
                                         UnsafeCodeCase{"PinWithComma", "12,34", ""},
                                         UnsafeCodeCase{"PukWithQuote", "1234", "1234\"5678"},
                                         UnsafeCodeCase{"PukWithSpace", "1234", "1234 5678"}),
                         CaseName());
