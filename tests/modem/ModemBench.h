#pragma once

#include "link/Clock.h"
#include "modem/Gprs.h"
#include "modem/ModemPort.h"
#include "modem/ModemSettings.h"
#include "sim/ModemSimulator.h"
#include "support/EchoServer.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillset::modem::test {

// Long enough for any exchange with the simulator, which answers at once.
constexpr std::uint32_t AnswerMs = 2000;
// A deadline a test waits out on purpose.
constexpr std::uint32_t ShortMs = 300;

constexpr std::string_view AccessPointName = "internet.test";
constexpr std::string_view GprsUser = "gprs";
constexpr std::string_view GprsPassword = "wxyz";
constexpr std::string_view ServerHost = "modemtest.example.com";

Bytes BytesOf(std::string_view text);
std::string TextOf(const Bytes& bytes);

// The driver's modem state is reset around every test; the modem simulator serves a real
// pseudo-terminal that the driver opens as its modem port. Fixed pauses of the driver are
// recorded and shortened.
class ModemBench : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator (text mode with echo on, as a modem powers up) and opens the port.
    void StartModem(const std::function<void(sim::ModemConfig&)>& change = {});
    // As left by an earlier session: multiplexing on, echo off.
    void StartMultiplexed(const std::function<void(sim::ModemConfig&)>& change = {});
    // Registration and the bearer, on a multiplexed modem.
    void Attach();
    // Attach, then a TCP socket in data mode to the echo server.
    void Connect();

    std::vector<std::string> Commands() const { return modem->Record().commands; }
    std::vector<sim::ModemFrame> Frames() const { return modem->Record().frames; }
    // True when the modem receives nothing within the window.
    bool ModemHearsNothing(std::uint32_t windowMs = 150) const;

    std::unique_ptr<sim::ModemSimulator> modem;
    EchoServer server;
    std::vector<std::uint32_t> pauses;

private:
    SleepHook previousSleep_;
};

// Collects the modem trace while it lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    bool Shows(std::string_view text) const;

private:
    std::vector<std::string> lines_;
    TraceSink previous_;
};

// "41 54 " for "AT": the bytes as a trace line shows them.
std::string HexOf(std::string_view text);

// Names the rows of a table of cases by their name field.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

} // namespace quillset::modem::test
