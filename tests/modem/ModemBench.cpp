/*
 * Sets up the simulated modem that the modem tests drive and gives them a way to read the driver's
 * trace. Each test begins with a reset driver and a sleep hook that logs and shortens pauses;
 * StartModem then puts a simulator behind the driver's port, and Attach and Connect build on it,
 * from registration through the bearer to a TCP socket. The sleep hook and the trace sink are set
 * through free functions, so whoever replaces one puts the previous one back.
 */
#include "ModemBench.h"

#include <algorithm>
#include <cstdio>

namespace quillset::modem::test {

// The driver's pauses (1000 ms after switching modes, between registration polls) still
// happen, only shorter.
constexpr std::uint32_t LongestPauseMs = 10;

Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string TextOf(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

void ModemBench::SetUp() {
    ResetModem();
    SetModemTrace(false);
    ASSERT_TRUE(server.Ok());
    // The hook captures this, so it must not outlive the fixture. A pause of 1000 ms is recorded
    // as 1000 but sleeps for 10.
    previousSleep_ = SetSleepHook([this](std::uint32_t ms) {
        pauses.push_back(ms);
        PlainSleepMs(std::min(ms, LongestPauseMs));
    });
}

void ModemBench::TearDown() {
    ResetModem();
    SetSleepHook(previousSleep_);
    // Null in a test that never started a simulator.
    if (modem)
        modem->Stop();
}

void ModemBench::StartModem(const std::function<void(sim::ModemConfig&)>& change) {
    sim::ModemConfig config;
    if (change)
        change(config);
    modem = std::make_unique<sim::ModemSimulator>(config);
    ASSERT_TRUE(modem->Start());
    ASSERT_TRUE(OpenModemPort(ConnectPortNumber, ModemSpeed, modem->PortPath()))
        << PortErrorText(ModemPortError());
}

void ModemBench::StartMultiplexed(const std::function<void(sim::ModemConfig&)>& change) {
    StartModem([&](sim::ModemConfig& config) {
        config.multiplexedAtStart = true;
        if (change)
            change(config);
    });
}

void ModemBench::Attach() {
    ASSERT_TRUE(RegisterNetwork(AnswerMs)) << LastError();
    ASSERT_TRUE(OpenBearer(AccessPointName, GprsUser, GprsPassword)) << LastError();
}

void ModemBench::Connect() {
    // An ASSERT inside Attach returns only from Attach; this wrapper makes Connect stop as well.
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_TRUE(OpenTcp(ServerHost, server.Port(), AnswerMs)) << LastError();
    ASSERT_TRUE(server.WaitForClient(AnswerMs));
}

bool ModemBench::ModemHearsNothing(std::uint32_t windowMs) const {
    return !modem->WaitFor(
        [](const sim::ModemRecord& record) { return !record.frames.empty() || !record.commands.empty(); },
        windowMs);
}

TraceCapture::TraceCapture() {
    SetModemTrace(true);
    previous_ = SetModemTraceSink([this](std::string_view line) { lines_.emplace_back(line); });
}

TraceCapture::~TraceCapture() {
    SetModemTrace(false);
    SetModemTraceSink(previous_);
}

bool TraceCapture::Shows(std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string HexOf(std::string_view text) {
    std::string hex;
    for (const char c : text) {
        std::array<char, 4> digits{};
        // Two digits, a space and the terminating null fill the four chars exactly. Without the
        // cast, a negative char would be widened to eight hex digits.
        std::snprintf(digits.data(), digits.size(), "%02X ", static_cast<unsigned char>(c));
        hex += digits.data();
    }
    return hex;
}

} // namespace quillset::modem::test
