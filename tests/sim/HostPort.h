#pragma once

#include "sim/PrinterSimulator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quillset::sim::test {

using Bytes = std::vector<std::uint8_t>;

// The host's end of the simulator's pseudo-terminal, opened as the driver opens a port: open(2)
// on the slave path, raw termios, reads bounded by poll and a deadline.
class HostPort {
public:
    // speed: the host's speed in bit/s; 0 keeps the line's, which is the printer's until a host
    // sets another.
    explicit HostPort(const std::string& path, std::uint32_t speed = 0);
    ~HostPort();
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();
    // Changes the host's speed on the open line, as a new connection would not.
    bool SetSpeed(std::uint32_t bps);

    bool Write(const Bytes& bytes);
    // Reads until count bytes are in or the deadline passes.
    Bytes Read(std::size_t count, int timeoutMs = 1000);
    // Everything that arrives within the window, for asserting that nothing does.
    Bytes ReadFor(int windowMs);
    // The poll events seen within the timeout, 0 when none.
    short WaitFor(short events, int timeoutMs);

private:
    int fd_ = -1;
};

Bytes Frame(std::uint8_t channel, std::uint8_t kind, const Bytes& data = {});
Bytes DataFrame(std::uint8_t channel, const Bytes& data);
Bytes PollFrame(std::uint8_t channel);
Bytes Ack(std::uint8_t channel);
Bytes Concat(const Bytes& first, const Bytes& second);

// What the bench does with an RT-21, which sleeps until it is woken at every connection.
enum class Sleeper { Woken, LeftAsleep };

// A simulator with the host's port already open on it, an RT-21 woken and its wake-up pair
// cleared from the transcript.
struct Bench {
    explicit Bench(const PrinterConfig& config, Sleeper sleeper = Sleeper::Woken);
    explicit Bench(Model model, Sleeper sleeper = Sleeper::Woken)
        : Bench(PrinterConfig::ForModel(model), sleeper) {}

    // Sends the wake-up pair and waits until the printer is awake.
    bool WakeUp();
    // Sends one data frame and returns the 4-byte reply (short when none came).
    Bytes SendFramed(std::uint8_t channel, const Bytes& data);
    // Polls once; returns the packet (empty when the reply says nothing waits), or nullopt when
    // the reply is missing or refused.
    std::optional<Bytes> PollPacket(std::uint8_t channel);
    // Sends raw bytes and waits until the printer has taken them (one more transcript entry).
    bool SendRawAndWait(const Bytes& bytes);
    // The identification block as the printer's current protocol delivers it.
    Bytes Identify();

    std::unique_ptr<PrinterSimulator> sim;
    std::unique_ptr<HostPort> host;
};

// Names the rows of a table of cases by their name field.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

constexpr int ShortWindowMs = 150;
constexpr std::uint32_t WaitMs = 2000;

} // namespace quillset::sim::test
