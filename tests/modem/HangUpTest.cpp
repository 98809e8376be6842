// The modem going away in the middle of an operation, as an unplugged cable would: the operation
// ends at once with the code of a lost modem instead of waiting out its 20 s, and a modem plugged
// in again is driven as after power-up. Each case prints its time against its deadline.
#include "ModemBench.h"
#include "support/NamedCase.h"

#include <algorithm>
#include <cstdio>
#include <thread>

using namespace quillset;
using namespace quillset::modem;
using namespace quillset::modem::test;

namespace {

// The driver sees the line go at once; what a case takes on top is its own waiting before the
// modem goes: every command listens 200 ms for unsolicited frames before it goes out. Either is
// far inside the 20 s that a command would otherwise wait out.
constexpr Millis VanishedMs = 1000;
constexpr Millis AfterCommandsMs = 2000; // a few commands run before the one the modem drops
// A send larger than the pseudo-terminal holds, so it is still going out when the line goes.
constexpr std::size_t LongSendBytes = 256 * 1024;
constexpr std::string_view PlainCommandText = "+CMEE=1";

enum class Stage { Multiplexed, Attached, Connected };

class ModemVanishes;

struct VanishCase {
    std::string name;
    Stage stage;                                   // what is up before the modem goes
    std::function<void(sim::ModemConfig&)> fault;  // the line closes as a command arrives, or
    std::string unplugAfter;                       // on request once the modem heard this twice
    std::function<bool(ModemVanishes&)> operation; // true when it succeeded
    int error;                                     // LastError() after it
    Millis deadlineMs;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class ModemVanishes : public ModemBench, public testing::WithParamInterface<VanishCase> {
public:
    std::uint16_t ServerPort() const { return server.Port(); }

protected:
    void Reach(Stage stage) {
        ASSERT_NO_FATAL_FAILURE(StartMultiplexed());
        if (stage == Stage::Attached) {
            ASSERT_NO_FATAL_FAILURE(Attach());
        } else if (stage == Stage::Connected) {
            ASSERT_NO_FATAL_FAILURE(Connect());
        }
    }

    // Hangs up from another thread once the modem has heard the line twice.
    std::thread UnplugAfter(const std::string& line) {
        return std::thread([this, line] {
            modem->WaitFor(
                [&](const sim::ModemRecord& record) {
                    return std::count(record.commands.begin(), record.commands.end(), line) >= 2;
                },
                AnswerMs);
            modem->HangUp();
        });
    }

    // The modem comes back on a new line, as it was before the fault.
    void PlugInAgain(const sim::ModemConfig& healthy) {
        CloseModemPort();
        modem->Stop();
        modem->Update([&](sim::ModemConfig& config) { config = healthy; });
        ASSERT_TRUE(modem->Start());
        ASSERT_TRUE(OpenModemPort(ConnectPortNumber, ModemSpeed, modem->PortPath()))
            << PortErrorText(ModemPortError());
    }
};

TEST_P(ModemVanishes, MidOperationEndsAtOnceAndAModemPluggedInAgainWorks) {
    const VanishCase& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(Reach(row.stage));
    const sim::ModemConfig healthy = modem->Config();
    modem->Update(row.fault);
    std::thread unplug = row.unplugAfter.empty() ? std::thread() : UnplugAfter(row.unplugAfter);

    const Millis start = NowMs();
    const bool succeeded = row.operation(*this);
    const Millis elapsed = NowMs() - start;
    if (unplug.joinable())
        unplug.join();
    std::printf("[ vanish   ] %s: %llu ms (deadline %llu ms)\n", row.name.c_str(),
                static_cast<unsigned long long>(elapsed), static_cast<unsigned long long>(row.deadlineMs));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(LastError(), row.error) << ModemErrorText(LastError());
    EXPECT_LE(elapsed, row.deadlineMs);
    EXPECT_FALSE(ModemPortOpen());
    EXPECT_FALSE(SocketOpen()) << "nothing the modem had open outlives it";

    const Millis next = NowMs();
    EXPECT_FALSE(RunCommand(PlainCommandText, nullptr, CommandTimeoutMs));
    EXPECT_EQ(LastError(), ModemError::NotReady);
    EXPECT_LE(NowMs() - next, VanishedMs) << "the next command is refused at once too";

    ASSERT_NO_FATAL_FAILURE(PlugInAgain(healthy));
    EXPECT_EQ(InitModem(), 0) << ModemErrorText(LastError());
}

bool PlainCommand(ModemVanishes&) {
    return RunCommand(PlainCommandText, nullptr, CommandTimeoutMs);
}

bool RegistrationWait(ModemVanishes&) {
    return RegisterNetwork(CommandTimeoutMs);
}

bool TcpOpen(ModemVanishes& bench) {
    return OpenTcp(ServerHost, bench.ServerPort(), CommandTimeoutMs);
}

bool TcpSend(ModemVanishes&) {
    return SendTcp(Bytes(LongSendBytes, 'x')) >= 0;
}

INSTANTIATE_TEST_SUITE_P(
    Modem, ModemVanishes,
    testing::Values(VanishCase{"InAPlainCommand", Stage::Multiplexed,
                               [](sim::ModemConfig& c) { c.hangUpOnCommand = "+CMEE"; }, "", PlainCommand,
                               ModemError::NotReady, VanishedMs},
                    VanishCase{"InTheRegistrationWait", Stage::Multiplexed,
                               [](sim::ModemConfig& c) { c.registration = 2; }, "AT+CREG?", RegistrationWait,
                               ModemError::NotReady, AfterCommandsMs},
                    // The socket is closed and the creation goes out third.
                    VanishCase{"InTheTcpOpen", Stage::Attached,
                               [](sim::ModemConfig& c) { c.hangUpOnCommand = "+WIPCREATE"; }, "", TcpOpen,
                               ModemError::NotReady, AfterCommandsMs},
                    // The send's own code: a frame that could not go out.
                    VanishCase{"InATcpSend", Stage::Connected,
                               [](sim::ModemConfig& c) { c.hangUpOnSocketData = true; }, "", TcpSend,
                               ModemError::Timeout, VanishedMs}),
    CaseName());

} // namespace
