// The serial device's write when the line's buffers are full: what it does while it waits for
// room depends on what the far end does meanwhile.
#include "link/SerialDevice.h"

#include "support/NamedCase.h"
#include "support/PtyPeer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace quillset;
using quillset::test::PtyPeer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Far more than a pseudo-terminal's buffers hold, so the write has to wait for room.
constexpr std::size_t BlockBytes = 1 << 20;
constexpr Millis WriteDeadlineMs = 3000;
// How long the far end leaves the full line alone before it acts.
constexpr std::uint32_t PeerActsAfterMs = 100;

enum class PeerAction { TakesTheBytes, HangsUp, None };

struct WaitCase {
    const char* name;
    PeerAction peer;
    bool stopAsked;    // the stop check says stop once the far end would have acted
    Millis deadlineMs; // from the start of the write
    bool everyByte;    // the whole block goes out
    bool gone;         // the device says the port has gone
    bool stopped;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class WriteWaitingForRoom : public testing::TestWithParam<WaitCase> {};

} // namespace

TEST_P(WriteWaitingForRoom, EndsAsTheFarEndMakesItEnd) {
    const WaitCase& row = GetParam();
    PtyPeer peer;
    ASSERT_TRUE(peer.Ok());
    SerialDevice device;
    ASSERT_TRUE(device.Open(peer.PortName(), 115200)) << PortErrorText(device.LastError());
    const Millis start = NowMs();
    if (row.stopAsked)
        device.SetStopCheck([start] { return NowMs() - start >= PeerActsAfterMs; });
    std::size_t taken = 0;
    std::thread farEnd([&] {
        if (row.peer == PeerAction::None)
            return;
        PlainSleepMs(PeerActsAfterMs);
        if (row.peer == PeerAction::HangsUp)
            peer.HangUp();
        else
            taken = peer.Collect(300).size();
    });

    const Bytes block(BlockBytes, 0x55);
    const int written = device.WriteUntil(block.data(), block.size(), start + row.deadlineMs);
    const Millis took = NowMs() - start;
    farEnd.join();

    EXPECT_GT(written, 0) << "what the line took before it filled";
    if (row.everyByte) {
        EXPECT_EQ(written, static_cast<int>(block.size()));
        EXPECT_EQ(taken, block.size());
    } else {
        EXPECT_LT(written, static_cast<int>(block.size()));
    }
    EXPECT_LT(took, row.deadlineMs + 500) << "never past the deadline";
    if (row.gone || row.stopped) {
        EXPECT_LT(took, 1000u) << "the wait ends when the port goes or the stop comes, not at the deadline";
    }
    EXPECT_EQ(device.IsGone(), row.gone);
    EXPECT_EQ(device.LastError(), row.gone ? PortError::Gone : PortError::None);
    EXPECT_EQ(device.Stopped(), row.stopped);
    const std::uint8_t more = 0;
    if (row.gone || row.stopped) {
        EXPECT_EQ(device.WriteUntil(&more, 1, NowMs() + 100), -1) << "a port gone or stopped takes no more";
    }
}

INSTANTIATE_TEST_SUITE_P(
    FarEnd, WriteWaitingForRoom,
    testing::Values(WaitCase{"TakesTheBytes", PeerAction::TakesTheBytes, false, WriteDeadlineMs, true, false,
                             false},
                    WaitCase{"HangsUp", PeerAction::HangsUp, false, WriteDeadlineMs, false, true, false},
                    WaitCase{"IsStopped", PeerAction::None, true, WriteDeadlineMs, false, false, true},
                    WaitCase{"StaysStalled", PeerAction::None, false, 300, false, false, false}),
    [](const testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.name); });
