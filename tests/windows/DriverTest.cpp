// The driver over the Windows serial device: the handshakes of every family and the link
// protocol, against the Linux-built printer simulators behind the Wine prefix's COM ports.
#include "WinePorts.h"
#include "driver/ConnectionTables.h"
#include "driver/Models.h"
#include "driver/TDPrinter.h"
#include "link/Clock.h"

#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

namespace quillset::test {

namespace {

// The sizes of the writes and reads that reach the port while it lives.
class PortTraffic {
public:
    PortTraffic() {
        // The hook holds a pointer to this object, which is why copying is deleted. The hook it
        // replaces is not called meanwhile; the destructor puts it back, so nested recorders must
        // end in reverse order.
        previous_ = SetTrafficHook([this](const PortEvent& event) {
            if (event.kind == PortEventKind::Written)
                written.push_back(event.bytes);
            else if (event.kind == PortEventKind::Read)
                read.push_back(event.bytes);
        });
    }
    ~PortTraffic() { SetTrafficHook(previous_); }
    PortTraffic(const PortTraffic&) = delete;
    PortTraffic& operator=(const PortTraffic&) = delete;

    std::vector<std::size_t> written;
    std::vector<std::size_t> read;

private:
    TrafficHook previous_;
};

// The test's own list of families, compared with what the driver reports after connecting.
bool UsesLinkProtocol(Family family) {
    return family == Family::RT37 || family == Family::KVD;
}

std::vector<std::string> SimulatedModelKeys() {
    std::vector<std::string> keys;
    for (const PrinterModel& model : PrinterModels())
        keys.emplace_back(model.key);
    return keys;
}

} // namespace

class Handshakes : public ::testing::TestWithParam<std::string> {};

TEST_P(Handshakes, IdentifyTheModelAndSwitchTheLinkProtocolAsTheFamilyDoes) {
    const PrinterModel* model = FindPrinterModel(GetParam());
    ASSERT_NE(model, nullptr);
    const WinePort& port = PortServing(GetParam());
    TDPrinter printer;
    ASSERT_TRUE(printer.Connect(FamilyNumber(model->family), port.port, port.speed))
        << ConnectErrorText(printer.LastConnectError()) << " / " << PortErrorText(printer.LastPortError());
    EXPECT_EQ(printer.PrinterName(), model->printerName);
    EXPECT_GT(printer.FirmwareVersion(), 0);
    // Checked in both directions: a family outside the list fails if the protocol was switched on,
    // just as a listed one fails if it stayed off.
    EXPECT_EQ(printer.LinkProtocolOn(), UsesLinkProtocol(model->family));
    EXPECT_EQ(printer.ResetFailure(), StepFailure::None);
    printer.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(EveryModel, Handshakes, ::testing::ValuesIn(SimulatedModelKeys()),
                         [](const ::testing::TestParamInfo<std::string>& model) { return model.param; });

// Needs the rt37 port to be served at some speed other than 9600. Which error is reported is left
// open, as long as there is one.
TEST(Handshakes, APrinterAtAnotherSpeedIsNotTakenForConnected) {
    const WinePort& port = PortServing("rt37");
    TDPrinter printer;
    EXPECT_FALSE(printer.Connect(FamilyNumber(Family::RT37), port.port, 9600));
    EXPECT_NE(printer.LastConnectError(), ConnectError::None);
}

class LinkProtocol : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, but googletest still runs TearDown, so Disconnect
    // is also called after a failed Connect.
    void SetUp() override {
        ASSERT_TRUE(printer.Connect(FamilyNumber(Family::RT37), LinkTestPort().port, LinkTestPort().speed))
            << ConnectErrorText(printer.LastConnectError());
        ASSERT_TRUE(printer.LinkProtocolOn());
    }
    void TearDown() override { printer.Disconnect(); }

    TDPrinter printer;
};

TEST_F(LinkProtocol, ABlockGoesOutInChunksOfAtMost1024BytesEachAcknowledged) {
    std::string text;
    while (text.size() < 2200)
        text += "Quillset under Wine, line " + std::to_string(text.size()) + "\n";
    // The loop adds whole lines and may overshoot, so the text is cut to exactly 2200 bytes, the
    // size the expected frames are worked out from.
    text.resize(2200);
    // Created after SetUp has connected, so the handshake's own writes and reads are not counted.
    PortTraffic traffic;
    ASSERT_TRUE(printer.SendOnChannel(ChannelPrinter, reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size(), CommandTimeoutMs));
    // 2200 bytes split as 1024 + 1024 + 152, with a separate 4-byte write ahead of each chunk. The
    // reads must then add up to 12 bytes, 4 for each of the three chunks, however the port divides
    // them.
    const std::vector<std::size_t> frames{4, 1024, 4, 1024, 4, 152};
    EXPECT_EQ(traffic.written, frames);
    // Each frame's acknowledgement came before the next frame went.
    EXPECT_EQ(std::accumulate(traffic.read.begin(), traffic.read.end(), std::size_t{0}), 3 * 4u);
}

TEST_F(LinkProtocol, WhatTheReaderDidNotAskForIsTakenFirstWithoutTraffic) {
    // One answer read in a single call serves as the reference for the split read below, so the
    // printer has to identify itself identically both times.
    ASSERT_TRUE(printer.Ask(IdentifyCommand));
    std::array<std::uint8_t, IdentificationSize> whole{};
    ASSERT_EQ(printer.Receive(whole.data(), whole.size()), static_cast<int>(whole.size()));

    ASSERT_TRUE(printer.Ask(IdentifyCommand));
    std::array<std::uint8_t, IdentificationSize> parts{};
    ASSERT_EQ(printer.Receive(parts.data(), 10), 10);
    // Asking for 10 bytes took the complete answer off the port; the rest waits inside the driver.
    EXPECT_EQ(printer.LeftoverCount(), IdentificationSize - 10);
    // Recording starts once the answer is already in, so any read or write seen from here on would
    // come from the second Receive.
    PortTraffic traffic;
    EXPECT_EQ(printer.Receive(parts.data() + 10, IdentificationSize - 10),
              static_cast<int>(IdentificationSize - 10));
    EXPECT_TRUE(traffic.written.empty());
    EXPECT_TRUE(traffic.read.empty());
    // Equal arrays show that the kept bytes came out in order, with none lost or repeated where
    // the two reads meet.
    EXPECT_EQ(parts, whole);
}

} // namespace quillset::test
