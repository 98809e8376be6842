// The real driver against a printer that holds it to what a real one does: the printer's own
// speed, the RT-21's power saving, a noisy line as the port opens and data frames lost on the
// way. The driver passes with each of them on; where leaving a step out of the driver would take
// changing it, the handshake is run by hand through the port without the step, and fails.
#include "DevicePrinter.h"
#include "link/Tserial.h"
#include "sim/SimRecord.h"
#include "support/NamedCase.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace quillset;
using sim::Model;
using sim::PrinterConfig;

namespace {

using Adjust = std::function<void(PrinterConfig&)>;

const Bytes EscZ{0x1B, 0x5A};

void NoProbe(PrinterConfig& config) {
    config.answersProbe = false;
}

Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// --- The printer's speed -------------------------------------------------------------------------

struct WrongSpeedCase {
    std::string name;
    Model model;
    std::uint32_t speed;
    Adjust adjust;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class WrongSpeed : public SimulatedPrinter, public testing::WithParamInterface<WrongSpeedCase> {};

TEST_P(WrongSpeed, ConnectsAtThePrintersOwnSpeedOnly) {
    const WrongSpeedCase& c = GetParam();
    Start(c.model, c.adjust);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(printer.PrinterName(), simulator->Config().name);
    printer.Disconnect();
    EXPECT_FALSE(Connect(c.speed));
    EXPECT_NE(printer.LastConnectError(), ConnectError::None);
}

INSTANTIATE_TEST_SUITE_P(Speeds, WrongSpeed,
                         testing::Values(WrongSpeedCase{"Rt21At115200", Model::RT21, 115200, nullptr},
                                         WrongSpeedCase{"Rt21At38400", Model::RT21, 38400, nullptr},
                                         WrongSpeedCase{"Rt21At1200", Model::RT21, 1200, nullptr},
                                         WrongSpeedCase{"Rt37At57600", Model::RT37, 57600, nullptr},
                                         WrongSpeedCase{"Rt37At9600", Model::RT37, 9600, nullptr},
                                         WrongSpeedCase{"Mvt26At57600", Model::MVT26, 57600, nullptr},
                                         WrongSpeedCase{"Mvt26At1200", Model::MVT26, 1200, nullptr},
                                         WrongSpeedCase{"Kvd730At57600", Model::KVD730, 57600, nullptr},
                                         WrongSpeedCase{"Kvd730At19200", Model::KVD730, 19200, nullptr},
                                         WrongSpeedCase{"Kvd630WithoutTheProbeAt9600", Model::KVD630, 9600,
                                                        NoProbe}),
                         CaseName());

struct StoredSpeedCase {
    std::string name;
    Model model;
    Bytes commands;
    std::uint32_t speed;
};

class StoredSpeed : public SimulatedPrinter, public testing::WithParamInterface<StoredSpeedCase> {};

// As the setup pages send it: the RT-37's speed code, store and self-test in one send; the KVD's
// speed code after the store of the other settings.
TEST_P(StoredSpeed, TheNextConnectionNeedsTheNewSpeed) {
    const StoredSpeedCase& c = GetParam();
    StartConnected(c.model);
    const std::uint32_t old = simulator->Config().speed;
    ASSERT_TRUE(printer.Send(c.commands.data(), c.commands.size()));
    printer.Disconnect();

    EXPECT_FALSE(Connect(old));
    ASSERT_TRUE(Connect(c.speed));
    EXPECT_EQ(printer.PrinterName(), simulator->Config().name);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, StoredSpeed,
    testing::Values(StoredSpeedCase{"Rt37", Model::RT37, {0x1B, 'S', 0x03, 0x1B, '>', 0x00, 0x1B, 'T'}, 9600},
                    StoredSpeedCase{"Kvd730", Model::KVD730, {0x1B, '^', 0x1B, 'S', 0x07}, 38400}),
    CaseName());

struct DemoCase {
    std::string name;
    Model model;
    std::uint32_t speed;
};

class DemoPrinter : public SimulatedPrinter, public testing::WithParamInterface<DemoCase> {};

TEST_P(DemoPrinter, ConnectsAtTheSpeedTheOperatorChose) {
    Start(GetParam().model, [](PrinterConfig& config) { config = PrinterConfig::ForDemo(config.model); });
    ASSERT_TRUE(Connect(GetParam().speed));
    EXPECT_EQ(printer.PrinterName(), simulator->Config().name);
}

INSTANTIATE_TEST_SUITE_P(Speeds, DemoPrinter,
                         testing::Values(DemoCase{"Rt21At115200", Model::RT21, 115200},
                                         DemoCase{"Rt37At19200", Model::RT37, 19200},
                                         DemoCase{"Mvt26At9600", Model::MVT26, 9600},
                                         DemoCase{"Kvd730At38400", Model::KVD730, 38400}),
                         CaseName());

// --- Handshakes by hand ------------------------------------------------------------------------

constexpr std::uint32_t SettleMs = 100;
// A whole one-byte read of the port, as the driver drains.
constexpr std::uint32_t DrainGapMs = Tserial::ReadTotalConstantMs + Tserial::ReadTotalPerByteMs;

void Drain(Tserial& port) {
    for (int byte = 0; byte < 4096 && port.ReadByte(DrainGapMs) >= 0; ++byte) {
    }
}

bool Write(Tserial& port, const Bytes& bytes) {
    return port.Write(bytes.data(), bytes.size(), 1000) == static_cast<int>(bytes.size());
}

Bytes Read(Tserial& port, std::size_t count, std::uint32_t timeoutMs) {
    Bytes bytes(count);
    const int got = port.Read(bytes.data(), bytes.size(), timeoutMs);
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    return bytes;
}

// Any four bytes answer a probe, as the driver takes them.
bool Probe(Tserial& port, const Bytes& probe) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (Write(port, probe) && Read(port, 4, 100).size() == 4)
            return true;
    }
    return false;
}

// ESC Z in a frame, then one poll for the block.
Bytes IdentifyFramed(Tserial& port) {
    if (!Write(port, {0x01, 0x02, 0x00, 0x02, 0x1B, 0x5A}) ||
        Read(port, 4, 1000) != Bytes{0x81, 0x00, 0x00, 0x00})
        return {};
    const Bytes header = Write(port, {0x01, 0x03, 0x00, 0x00}) ? Read(port, 4, 1000) : Bytes{};
    if (header.size() != 4 || header[0] != 0x81)
        return {};
    return Read(port, static_cast<std::size_t>(header[2] << 8 | header[3]), 200);
}

// The family's handshake as the driver runs it, with or without the settle pause and the drain
// that come before every family's own steps. The identification that came, whatever it is.
Bytes HandshakeByHand(Tserial& port, int family, bool pause, bool drain) {
    if (pause)
        PlainSleepMs(SettleMs);
    if (drain) {
        Drain(port);
        PlainSleepMs(Tserial::PartialReadPauseMs);
    }
    switch (family) {
    case 0:
        Write(port, {0x00, 0x00});
        PlainSleepMs(SettleMs);
        Drain(port);
        Write(port, EscZ);
        return Read(port, 32, 100);
    case 1: {
        if (!Probe(port, {0x00}))
            Write(port, {0x16, 0x4E, 0xAA, 0x81, 0xBC, 0x40});
        Drain(port);
        return IdentifyFramed(port);
    }
    case 2:
        Drain(port);
        Write(port, EscZ);
        return Read(port, 32, 200);
    default: {
        const bool linked = Probe(port, {0x00, 0x00, 0x00, 0x00});
        Drain(port);
        if (linked)
            return IdentifyFramed(port);
        Write(port, EscZ);
        return Read(port, 32, 200);
    }
    }
}

// A late reply of an earlier session, long enough to pass for a probe's answer and for an
// identification.
const Bytes StaleReply = [] {
    const std::string text = "LATE REPLY OF AN EARLIER SESSION";
    Bytes bytes{0x81, 0x00, 0x00, static_cast<std::uint8_t>(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}();

// The line as it opens: what the host sends in its first 200 ms is lost, and the stale reply
// comes 190 ms after the open. The driver pauses 100 ms, drains until a read has found nothing
// (some 100 ms) and pauses 50 ms more: the reply comes within the drain, and the first byte goes
// out after the line has settled. A drain without the pause has ended before the reply comes,
// and sends into the settling line.
void NoisyLine(PrinterConfig& config) {
    config.faults.settleMs = 200;
    config.faults.staleAfterMs = 190;
    config.faults.staleBytes = StaleReply;
}

struct NoisyCase {
    std::string name;
    Model model;
    Adjust adjust;
};

class NoisyConnect : public SimulatedPrinter, public testing::WithParamInterface<NoisyCase> {
protected:
    void StartNoisy() {
        Start(GetParam().model, [](PrinterConfig& config) {
            NoisyLine(config);
            if (GetParam().adjust)
                GetParam().adjust(config);
        });
    }
};

TEST_P(NoisyConnect, TheDriverWaitsTheLineOutAndIdentifiesThePrinter) {
    StartNoisy();
    const PrinterConfig config = simulator->Config();
    for (int connection = 1; connection <= 2; ++connection) {
        ASSERT_TRUE(Connect()) << "connection " << connection;
        EXPECT_EQ(printer.PrinterName(), config.name);
        EXPECT_EQ(printer.FirmwareVersion(), std::stoi(config.firmware));
        EXPECT_EQ(printer.LinkProtocolOn(), family == 1 || sim::StartsInLinkMode(config));
        printer.Disconnect();
    }
}

INSTANTIATE_TEST_SUITE_P(Families, NoisyConnect,
                         testing::Values(NoisyCase{"Rt21", Model::RT21, nullptr},
                                         NoisyCase{"Rt37", Model::RT37, nullptr},
                                         NoisyCase{"Mvt26", Model::MVT26, nullptr},
                                         NoisyCase{"Kvd730", Model::KVD730, nullptr},
                                         NoisyCase{"Kvd630WithoutTheProbe", Model::KVD630, NoProbe}),
                         CaseName());

struct ByHandCase {
    std::string name;
    Model model;
    Adjust adjust;
    bool pause;
    bool drain;
    bool identified;
};

class HandshakeByHandOnANoisyLine : public SimulatedPrinter,
                                    public testing::WithParamInterface<ByHandCase> {};

// A stale byte taken for a probe's answer or for the identification, or a first command sent
// into a line that has not settled: the printer that answers is not the one identified.
TEST_P(HandshakeByHandOnANoisyLine, IdentifiesThePrinterOnlyWithThePauseAndTheDrain) {
    const ByHandCase& c = GetParam();
    Start(c.model, [&c](PrinterConfig& config) {
        NoisyLine(config);
        if (c.adjust)
            c.adjust(config);
    });
    Tserial port;
    ASSERT_TRUE(port.Open(simulator->PortName(), simulator->Config().speed));
    const Bytes identification = HandshakeByHand(port, family, c.pause, c.drain);
    const Bytes block = sim::IdentificationBlock(simulator->Config());
    if (c.identified)
        EXPECT_EQ(identification, block);
    else
        EXPECT_NE(identification, block);
}

INSTANTIATE_TEST_SUITE_P(
    Families, HandshakeByHandOnANoisyLine,
    testing::Values(ByHandCase{"Rt21", Model::RT21, nullptr, true, true, true},
                    ByHandCase{"Rt21WithoutThePause", Model::RT21, nullptr, false, true, false},
                    ByHandCase{"Rt21WithoutEither", Model::RT21, nullptr, false, false, false},
                    ByHandCase{"Rt37", Model::RT37, nullptr, true, true, true},
                    ByHandCase{"Rt37WithoutThePause", Model::RT37, nullptr, false, true, false},
                    ByHandCase{"Rt37WithoutTheDrain", Model::RT37, nullptr, true, false, false},
                    ByHandCase{"Rt37WithoutEither", Model::RT37, nullptr, false, false, false},
                    ByHandCase{"Mvt26", Model::MVT26, nullptr, true, true, true},
                    ByHandCase{"Mvt26WithoutEither", Model::MVT26, nullptr, false, false, false},
                    ByHandCase{"Kvd", Model::KVD630, NoProbe, true, true, true},
                    ByHandCase{"KvdWithoutThePause", Model::KVD630, NoProbe, false, true, false},
                    ByHandCase{"KvdWithoutTheDrain", Model::KVD630, NoProbe, true, false, false},
                    ByHandCase{"KvdWithoutEither", Model::KVD630, NoProbe, false, false, false}),
    CaseName());

// --- RT-21 power saving --------------------------------------------------------------------------

TEST_F(DevicePrinter, AnRt21IsWokenAgainAtEveryConnection) {
    Start(Model::RT21);
    const Bytes wakeAndIdentify{0x00, 0x00, 0x1B, 0x5A};
    for (std::size_t connection = 1; connection <= 3; ++connection) {
        ASSERT_TRUE(Connect()) << "connection " << connection;
        EXPECT_FALSE(simulator->State().asleep);
        printer.Disconnect();
        ASSERT_TRUE(simulator->WaitForConnections(connection, 1000));
    }
    const Bytes stream = PrinterStream();
    std::size_t handshakes = 0;
    for (auto at = stream.begin();
         (at = std::search(at, stream.end(), wakeAndIdentify.begin(), wakeAndIdentify.end())) != stream.end();
         ++at)
        ++handshakes;
    EXPECT_EQ(handshakes, 3u);
    EXPECT_EQ(CommandsNamed("ESC Z").size(), 3u);
}

// Even after a driver woke it: the next connection finds it asleep again.
TEST_F(DevicePrinter, AnRt21HandshakeWithoutTheWakeUpGetsNoIdentification) {
    Start(Model::RT21);
    ASSERT_TRUE(Connect());
    printer.Disconnect();

    Tserial port;
    ASSERT_TRUE(port.Open(simulator->PortName(), simulator->Config().speed));
    PlainSleepMs(SettleMs);
    Drain(port);
    ASSERT_TRUE(Write(port, EscZ));
    EXPECT_TRUE(Read(port, 32, 100).empty()) << "no wake-up";
    ASSERT_TRUE(Write(port, {0x00, 0x00, 0x1B, 0x5A}));
    EXPECT_TRUE(Read(port, 32, 100).empty()) << "no pause after the wake-up";
    ASSERT_TRUE(Write(port, {0x00, 0x00}));
    PlainSleepMs(SettleMs);
    ASSERT_TRUE(Write(port, EscZ));
    EXPECT_EQ(Read(port, 32, 100), sim::IdentificationBlock(simulator->Config()));
}

// --- Data frames lost on the line ---------------------------------------------------------------

struct LostLogoCase {
    std::string name;
    Model model;
};

class LostLogoFrame : public DevicePrinter, public testing::WithParamInterface<LostLogoCase> {};

// The header goes through; the bitmap's first frame is lost and has to be sent again, once.
TEST_P(LostLogoFrame, IsSentAgainAndTheLogoStoredWhole) {
    StartConnected(GetParam().model);
    simulator->Update([](PrinterConfig& config) { config.faults.lostDataFrames[1] = {1, 1}; });
    Bytes bitmap(48 * 100);
    for (std::size_t i = 0; i < bitmap.size(); ++i)
        bitmap[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("lost-frame-" + GetParam().name + ".logo");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const Bytes content = Concat({48, 100}, bitmap);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
    }

    EXPECT_TRUE(printer.LoadLogoFile(file.string()));
    std::filesystem::remove(file);
    EXPECT_EQ(PrinterStream(), Concat({0x1D, 0x2A, 48, 100}, bitmap)) << "every byte taken once";
    const auto stored = simulator->Config().peripherals.logo;
    EXPECT_EQ(stored.widthBytes, 48);
    EXPECT_EQ(stored.rows, 100);
    EXPECT_EQ(stored.bitmap, bitmap);
}

INSTANTIATE_TEST_SUITE_P(Families, LostLogoFrame,
                         testing::Values(LostLogoCase{"Rt37", Model::RT37},
                                         LostLogoCase{"Kvd730", Model::KVD730}),
                         CaseName());

struct LostRequestCase {
    std::string name;
    Model model;
    std::uint8_t channel;
};

class LostSmartCardRequest : public DevicePrinter, public testing::WithParamInterface<LostRequestCase> {};

TEST_P(LostSmartCardRequest, IsSentAgainAndAnswered) {
    const std::uint8_t channel = GetParam().channel;
    StartConnected(GetParam().model);
    ASSERT_TRUE(printer.SmartCardOpen());
    simulator->Update([channel](PrinterConfig& config) { config.faults.lostDataFrames[channel] = {0, 1}; });
    ASSERT_TRUE(printer.SmartCardSelectSlot(1));
    TDPrinter::AtrBuffer atr{};
    std::size_t length = 0;
    std::uint8_t protocol = 0;
    ASSERT_TRUE(printer.SmartCardReset(&atr, &length, &protocol));

    const Bytes expected = simulator->Config().peripherals.smartCard.atr[1];
    EXPECT_EQ(Bytes(atr.begin(), atr.begin() + static_cast<long>(length)), expected);
    EXPECT_EQ(sim::PayloadOf(simulator->Transcript(), sim::FrameKind::Data, channel),
              (Bytes{0x06, 0x00, 0x00, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}))
        << "each request taken once";
}

INSTANTIATE_TEST_SUITE_P(Families, LostSmartCardRequest,
                         testing::Values(LostRequestCase{"Rt37OnChannel2", Model::RT37, 2},
                                         LostRequestCase{"KvdOnChannel16", Model::KVD730, 16}),
                         CaseName());

} // namespace
