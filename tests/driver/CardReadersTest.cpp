/*
 * Runs the driver's calls for magnetic, smart card and contactless readers against a simulated
 * printer, checking both what the caller gets back and what the printer was sent. A test shapes
 * the simulated reader in the change it hands to StartConnected, makes its calls on the printer,
 * then reads the simulator's transcript or state. Magnetic reads are one blocking call that asks
 * the reader again until a card, a deadline or a cancel ends it. The other readers work over a
 * link channel that stays open between calls, so several tests also check that LeftoverCount is
 * zero: an unread tail would be taken as the start of the next reply.
 */
#include "DevicePrinter.h"
#include "link/Clock.h"
#include "support/NamedCase.h"

#include <functional>
#include <string>

using namespace quillset;
using sim::Model;
using TrackBuffer = TDPrinter::TrackBuffer;

namespace {

// The failed-read test looks for the opening %B of this track in the caller's buffer, so a changed
// sample must keep that start.
const std::string Track1 = "%B4000001234567899^TEST/CARD^2912101?";
const std::string Track2 = ";4000001234567899=2912101?";
const std::string Track3 = ";011234567890123445=7247241000?";

// A reader without a card: the configured answer time, no cards presented.
void NoCard(sim::PrinterConfig& config, std::uint32_t answerMs) {
    // Resetting the whole reader first drops any swipe or delay set earlier, so only the answer
    // time given here applies.
    config.peripherals.magnetic = {};
    config.peripherals.magnetic.noCardAnswerMs = answerMs;
}

// Queues a single swipe, available after delayMs. The reset also clears noCardAnswerMs, so a test
// that needs another answer time must set it after this call, not before.
void PresentCard(sim::PrinterConfig& config, const sim::CardSwipe& card, std::uint32_t delayMs = 0) {
    config.peripherals.magnetic = {};
    config.peripherals.magnetic.swipes.items.push_back(card);
    config.peripherals.magnetic.swipeDelayMs = delayMs;
}

// --- Magnetic stripe reader ------------------------------------------------------------------

struct RequestCase {
    std::string name;
    Model model;
    std::string firmware;
    bool track1, track2, track3;
    // The third byte of the ESC ? command. In the table each row wants track 2 and has 0x0A; track
    // 1 adds 0x01, giving 0x0B, and track 3 adds 0x04. The 0x80 depends on model and firmware: a
    // KVD730 gets it with 207 (0x8A) but not with 206 (0x0A).
    std::uint8_t request;
};

// Each row of the tables below prints as its name.
using quillset::test::PrintTo;

class MagCardRequest : public DevicePrinter, public testing::WithParamInterface<RequestCase> {};

// The simulated card carries all three tracks in every row, so what comes back depends on the
// request the driver built and not on what the card lacks.
TEST_P(MagCardRequest, AsksForTheWantedTracksInTheFormTheFirmwareTakes) {
    const RequestCase& c = GetParam();
    StartConnected(c.model, [&](sim::PrinterConfig& config) {
        config.firmware = c.firmware;
        PresentCard(config, {Track1, Track2, Track3});
    });
    TrackBuffer track1{}, track2{}, track3{};
    // Filler that differs from an empty string: if the driver left this buffer untouched, the
    // check for an emptied track 3 would fail.
    track3.fill('x');
    // A null pointer is how a caller says that a track is not wanted.
    ASSERT_TRUE(printer.MagCardRead(c.track1 ? &track1 : nullptr, c.track2 ? &track2 : nullptr,
                                    c.track3 ? &track3 : nullptr, 10));

    const auto requests = CommandsNamed("ESC ?");
    // The card is there from the start, so the first request is answered with it and no second one
    // may follow.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, (Bytes{0x1B, 0x3F, c.request}));
    EXPECT_EQ(Text(track2), Track2);
    if (c.track3) {
        // The caller's wish and the request can differ: for 0x0B the bit 0x04 is clear, so the
        // buffer must come back empty although it was passed and the card has a track 3. For 0x8F
        // the bit is set and the track is delivered.
        EXPECT_EQ(Text(track3), (c.request & 0x04) ? Track3 : "") << "a track not asked for is emptied";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, MagCardRequest,
    testing::Values(RequestCase{"Track2OnFirmware206", Model::KVD730, "206", false, true, false, 0x0A},
                    RequestCase{"Track2OnFirmware207", Model::KVD730, "207", false, true, false, 0x8A},
                    RequestCase{"Track2OnOldRT37", Model::RT37, "130", false, true, false, 0x8A},
                    RequestCase{"Track2OnMVT26", Model::MVT26, "150", false, true, false, 0x0A},
                    RequestCase{"AllTracks", Model::KVD730, "215", true, true, true, 0x8F},
                    RequestCase{"MVT26WithoutThreeTracksLeavesTrack3Out", Model::MVT26, "150", true, true,
                                true, 0x0B}),
    CaseName());

struct TrackCase {
    std::string name;
    sim::CardSwipe card;
    // When false, the expected tracks below are not compared, because the test returns before it
    // reaches them.
    bool read;
    std::string track1, track2, track3;
};

class MagCardTracks : public DevicePrinter, public testing::WithParamInterface<TrackCase> {};

TEST_P(MagCardTracks, EachTrackRunsFromItsMarkerToTheNextOrThe300CharacterCut) {
    const TrackCase& c = GetParam();
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) { PresentCard(config, c.card); });
    TrackBuffer track1{}, track2{}, track3{};
    track1.fill('x');
    // The single zero at the end closes the filler, so the buffer is still a terminated string if
    // a failed read writes nothing to it.
    track1.back() = '\0';

    ASSERT_EQ(printer.MagCardRead(&track1, &track2, &track3, 10), c.read);
    if (!c.read) {
        // After a failed read the buffer may hold the filler or be emptied; the one thing ruled
        // out is the start of track 1 from a reply that was rejected further on.
        EXPECT_EQ(Text(track1).find("%B"), std::string::npos) << "no part of a reply not read is kept";
        return;
    }
    EXPECT_EQ(Text(track1), c.track1);
    EXPECT_EQ(Text(track2), c.track2);
    EXPECT_EQ(Text(track3), c.track3);
}

// The 350 character row expects 300 characters and still finds "22" in track 2: the 50 characters
// past the cut are skipped up to the next marker and do not spill into the next track.
INSTANTIATE_TEST_SUITE_P(
    Replies, MagCardTracks,
    testing::Values(
        TrackCase{"ThreeTracks", {Track1, Track2, Track3}, true, Track1, Track2, Track3},
        TrackCase{"MissingMarkerLeavesItsTrackEmpty", {"", Track2, ""}, true, "", Track2, ""},
        TrackCase{
            "LongTrackIsCutAt300", {std::string(350, 'A'), "22", ""}, true, std::string(300, 'A'), "22", ""},
        TrackCase{"ReplyOfFourBytesIsNoCard", {}, false, "", "", ""},
        // A reader sends printable characters only: a link header's byte in a track is a reply
        // damaged on the line, not a card's data.
        TrackCase{"ByteNoReaderSendsIsADamagedReply",
                  {"%B4000\x81"
                   "0000?",
                   Track2, ""},
                  false,
                  "",
                  "",
                  ""},
        TrackCase{"ControlByteIsADamagedReply",
                  {Track1,
                   "\x01"
                   "22",
                   ""},
                  false,
                  "",
                  "",
                  ""}),
    CaseName());

struct RefusalCase {
    std::string name;
    Model model;
    // Null leaves the model's simulated configuration as it is.
    std::function<void(sim::PrinterConfig&)> change;
    // False passes null for all three tracks, which makes the call itself pointless; true asks for
    // track 2, so the refusal must come from the model, firmware or missing reader.
    bool anyBuffer;
};

class MagCardRefusal : public DevicePrinter, public testing::WithParamInterface<RefusalCase> {};

TEST_P(MagCardRefusal, IsRefusedWithoutSendingAnything) {
    StartConnected(GetParam().model, GetParam().change);
    TrackBuffer track2{};
    EXPECT_FALSE(printer.MagCardRead(nullptr, GetParam().anyBuffer ? &track2 : nullptr, nullptr, 10));
    ExpectNothingWasSent();
}

INSTANTIATE_TEST_SUITE_P(Refusals, MagCardRefusal,
                         testing::Values(RefusalCase{"NoTrackWanted", Model::KVD730, nullptr, false},
                                         RefusalCase{"RT21BeforeFirmware200", Model::RT21,
                                                     [](sim::PrinterConfig& c) { c.firmware = "199"; }, true},
                                         RefusalCase{"NoReaderInstalled", Model::KVD630, nullptr, true}),
                         CaseName());

// The waits run on a linked and on a plain connection: their receives work differently.
class MagCardWait : public DevicePrinter, public testing::WithParamInterface<Model> {
protected:
    // The reader has been released when its 00 followed the last request and it left its wait.
    void ExpectReleased() {
        const auto commands = simulator->Commands();
        // Guards the back() below. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.back().name, "NUL");
        EXPECT_FALSE(simulator->State().readers.magneticWaiting);
        EXPECT_EQ(printer.LeftoverCount(), 0u);
    }
};

TEST_P(MagCardWait, AskingAgainWhileTheReaderAnswersNoCardYetUntilTheCardComes) {
    StartConnected(GetParam(), [](sim::PrinterConfig& config) {
        PresentCard(config, {"", Track2, ""}, 500);
        // Has to follow PresentCard, which resets the reader. With an answer every 150 ms and the
        // card at 500 ms, about four requests fit before the swipe; the test asks for at least
        // three to leave room for a slow machine.
        config.peripherals.magnetic.noCardAnswerMs = 150;
    });
    TrackBuffer track2{};
    ASSERT_TRUE(printer.MagCardRead(nullptr, &track2, nullptr, 10));
    EXPECT_EQ(Text(track2), Track2);
    EXPECT_GE(CommandsNamed("ESC ?").size(), 3u);
    ExpectReleased();
}

// Each no-card answer makes the driver ask again, so a timeout counted afresh for each request
// would never run out. The limit has to span all requests: 2 s at 150 ms an answer is about 13 of
// them, of which the test demands 5.
TEST_P(MagCardWait, APrinterThatAlwaysAnswersNoCardYetEndsAtTheOverallDeadline) {
    StartConnected(GetParam(), [](sim::PrinterConfig& config) { NoCard(config, 150); });
    TrackBuffer track2{};
    const Millis start = NowMs();
    EXPECT_FALSE(printer.MagCardRead(nullptr, &track2, nullptr, 1));
    const Millis elapsed = NowMs() - start;
    EXPECT_GE(elapsed, 2000u) << "1 s of timeout and 1 s more";
    EXPECT_LT(elapsed, 3500u);
    EXPECT_GE(CommandsNamed("ESC ?").size(), 5u);
    ExpectReleased();
}

TEST_P(MagCardWait, ACancelEndsEvenAnUnlimitedWaitPromptly) {
    // The reader stays quiet for a minute, far longer than the test allows, so the cancel has to
    // be noticed while the driver waits for an answer and not just between two answers.
    StartConnected(GetParam(), [](sim::PrinterConfig& config) { NoCard(config, 60000); });
    TrackBuffer track1{};
    const Millis start = NowMs();
    const auto operatorCancels = [start] { return NowMs() - start >= 300; };
    // A timeout of 0 means no limit, which leaves the callback as the one way out here. It turns
    // true after 300 ms, and the call must be back within a second of that.
    EXPECT_FALSE(printer.MagCardRead(&track1, nullptr, nullptr, 0, operatorCancels));
    EXPECT_LT(NowMs() - start, 1300u);
    ExpectReleased();
}

// KVD730 gives the linked connection and MVT26 the plain one.
INSTANTIATE_TEST_SUITE_P(Connections, MagCardWait, testing::Values(Model::KVD730, Model::MVT26),
                         [](const testing::TestParamInfo<Model>& model) {
                             return std::string(sim::ModelKey(model.param));
                         });

TEST_F(DevicePrinter, MagCardReadClearsTheLastBarcodeResult) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { PresentCard(config, {"", Track2, ""}); });
    // Plants an old barcode failure. LastResult is shared with card reading, so a successful read
    // must replace it or the caller would see an error that is not this call's.
    printer.LastResult = BarcodeResult::NoAnswer;
    TrackBuffer track2{};
    ASSERT_TRUE(printer.MagCardRead(nullptr, &track2, nullptr, 10));
    EXPECT_EQ(printer.LastResult, BarcodeResult::Done);
}

// --- Smart card reader -----------------------------------------------------------------------

const Bytes MainAtr{0x3B, 0x02, 0x14, 0x50};
// Differs from the main card's answer in length and content, so a reset that reached the wrong
// slot cannot pass.
const Bytes SamAtr{0x3B, 0x16, 0x96, 0x41, 0x73, 0x74, 0x72, 0x69, 0x64};

// The lists are indexed by slot: slot 0 holds main and reports protocol 0, slot 1 holds sam and
// reports protocol 1. An empty main stands for a slot without a card.
void SmartCards(sim::PrinterConfig& config, const Bytes& main, const Bytes& sam = SamAtr) {
    config.peripherals.smartCard.installed = true;
    config.peripherals.smartCard.atr = {main, sam};
    config.peripherals.smartCard.protocol = {0, 1};
}

struct ChannelCase {
    std::string name;
    Model model;
    std::uint8_t channel;
};

class SmartCardChannel : public DevicePrinter, public testing::WithParamInterface<ChannelCase> {};

TEST_P(SmartCardChannel, ResetsTheCardInTheChosenSlotOnTheFamilysChannel) {
    const std::uint8_t channel = GetParam().channel;
    StartConnected(GetParam().model, [](sim::PrinterConfig& config) { SmartCards(config, MainAtr); });
    ASSERT_TRUE(printer.SmartCardOpen());
    ASSERT_TRUE(printer.SmartCardSelectSlot(1));
    TDPrinter::AtrBuffer atr{};
    std::size_t length = 0;
    // Slot 1 reports protocol 1, so starting from 0 shows that the reset really wrote the value.
    std::uint8_t protocol = 0;
    ASSERT_TRUE(printer.SmartCardReset(&atr, &length, &protocol));
    ASSERT_TRUE(printer.SmartCardClose());

    EXPECT_EQ(protocol, 1);
    EXPECT_EQ(Bytes(atr.begin(), atr.begin() + static_cast<long>(length)), SamAtr);
    EXPECT_EQ(Frames(sim::FrameKind::Open, channel).size(), 1u);
    EXPECT_EQ(Frames(sim::FrameKind::Close, channel).size(), 1u);
    // Two requests back to back, each with a four-byte header whose fourth byte counts the data
    // after it: 06 00 00 01 with the slot number 01, then the reset 10 00 00 00 with no data.
    // Opening and closing the channel are frames of their own kind and add nothing here.
    EXPECT_EQ(sim::PayloadOf(simulator->Transcript(), sim::FrameKind::Data, channel),
              (Bytes{0x06, 0x00, 0x00, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(Families, SmartCardChannel,
                         testing::Values(ChannelCase{"RT37OnChannel2", Model::RT37, 2},
                                         ChannelCase{"KVDOnChannel16", Model::KVD730, 16}),
                         CaseName());

TEST_F(DevicePrinter, SmartCardSlot2IsRefusedWithoutSending) {
    StartConnected(Model::KVD730);
    EXPECT_FALSE(printer.SmartCardSelectSlot(2));
    ExpectNothingWasSent();
}

// The reply is one protocol byte followed by the card's 33 bytes. The rising values from 0xA0 make
// a shift by one byte visible, which a constant fill would hide.
TEST_F(DevicePrinter, SmartCardResetReplyOf34BytesGivesTheProtocolAnd33AtrBytes) {
    Bytes atr33(33);
    for (std::size_t i = 0; i < atr33.size(); ++i)
        atr33[i] = static_cast<std::uint8_t>(0xA0 + i);
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) { SmartCards(config, atr33); });
    TDPrinter::AtrBuffer atr{};
    std::size_t length = 0;
    // Slot 0 reports protocol 0, so the start value must be something else for the check to prove
    // anything.
    std::uint8_t protocol = 9;
    ASSERT_TRUE(printer.SmartCardReset(&atr, &length, &protocol));
    EXPECT_EQ(protocol, 0);
    ASSERT_EQ(length, 33u);
    EXPECT_EQ(Bytes(atr.begin(), atr.begin() + 33), atr33);
}

TEST_F(DevicePrinter, SmartCardReplyLongerThanTheBufferKeepsWhatFitsAndLeavesNothingBehind) {
    const Bytes atr60(60, 0x5A);
    StartConnected(Model::KVD730, [&](sim::PrinterConfig& config) { SmartCards(config, atr60); });
    // The second round is the real check: if the first left its excess bytes unread, the second
    // would begin with them instead of the protocol byte.
    for (int round = 0; round < 2; ++round) {
        TDPrinter::AtrBuffer atr{};
        std::size_t length = 0;
        ASSERT_TRUE(printer.SmartCardReset(&atr, &length, nullptr));
        EXPECT_EQ(length, TDPrinter::AtrCapacity);
        EXPECT_EQ(atr.back(), 0x5A);
        EXPECT_EQ(printer.LeftoverCount(), 0u) << "round " << round;
    }
    std::array<std::uint8_t, 4> small{};
    // Sends the reset request directly with room for 4 bytes. The result is the number of bytes
    // kept, not the length of the reply, and the rest is still taken off the line.
    EXPECT_EQ(printer.SmartCardRequest(0x10, 0, nullptr, 0, small.data(), small.size(), 3000), 4);
    EXPECT_EQ(printer.LeftoverCount(), 0u);
}

TEST_F(DevicePrinter, SmartCardResetOfAnEmptySlotFails) {
    StartConnected(Model::RT37, [](sim::PrinterConfig& config) { SmartCards(config, {}); });
    // Selecting a slot does not look for a card, so it succeeds on an empty one; the missing card
    // first shows at the reset.
    EXPECT_TRUE(printer.SmartCardSelectSlot(0));
    EXPECT_FALSE(printer.SmartCardReset(nullptr, nullptr, nullptr));
    EXPECT_EQ(printer.LeftoverCount(), 0u);
}

TEST_F(DevicePrinter, SmartCardOversizedRequestIsRefusedNotCut) {
    StartConnected(Model::KVD730);
    const Bytes data(1025, 0x11);
    // The result is -1, which cannot be mistaken for a count of reply bytes, and not even the
    // first part of the data may go out.
    EXPECT_EQ(printer.SmartCardRequest(0x20, 0, data.data(), data.size(), nullptr, 0, 3000), -1);
    ExpectNothingWasSent();
}

TEST_F(DevicePrinter, ReaderChannelsAreLeftAloneWithoutTheLinkProtocol) {
    // A KVD printer that ignores the probe is driven without frames, and channels exist only
    // within frames. Each call below must therefore fail before it sends a byte, since the printer
    // would take the bytes as ordinary data.
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { config.answersProbe = false; });
    ASSERT_FALSE(printer.LinkProtocolOn());
    std::array<char, 100> info{};
    std::uint8_t status = 0;
    EXPECT_FALSE(printer.SmartCardOpen());
    EXPECT_FALSE(printer.SmartCardReset(nullptr, nullptr, nullptr));
    EXPECT_FALSE(printer.UrOpenInfo(info.data(), info.size()));
    EXPECT_FALSE(printer.MifareConfig(status));
    ExpectNothingWasSent();
}

// --- Universal reader ------------------------------------------------------------------------

constexpr std::uint32_t CardSerial = 0x5A3C9E01;

// Puts one card in the field. The two bytes of requestAnswer come back as rq1 and rq2 of
// MifareRequest, and selectAnswer as the extra byte of MifareSelect.
void Contactless(sim::PrinterConfig& config, std::string info = "UR 2.10;ISO14443A\r\n") {
    auto& reader = config.peripherals.universalReader;
    reader.installed = true;
    reader.info = std::move(info);
    reader.cardInField = true;
    reader.serial = CardSerial;
    reader.requestAnswer = {0x04, 0x00};
    reader.selectAnswer = 0x08;
}

TEST_F(DevicePrinter, UrOpenInfoLeavesChannel16OpenForTheCommandsThatFollow) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { Contactless(config); });
    std::array<char, 100> info{};
    // Filler without a zero, so the string comparison passes only if the driver ends the text
    // itself.
    info.fill('x');
    ASSERT_TRUE(printer.UrOpenInfo(info.data(), info.size()));
    EXPECT_STREQ(info.data(), "UR 2.10;ISO14443A\r\n");
    EXPECT_EQ(Frames(sim::FrameKind::Open, 16).size(), 1u);
    // Success leaves the channel to the caller, who has to end it with UrClose once the card
    // commands are done.
    EXPECT_TRUE(Frames(sim::FrameKind::Close, 16).empty());
    EXPECT_TRUE(printer.UrClose());
    EXPECT_EQ(Frames(sim::FrameKind::Close, 16).size(), 1u);
}

TEST_F(DevicePrinter, UrReplyLongerThanTheBufferIsCutAndTheRestDropped) {
    StartConnected(Model::KVD730,
                   [](sim::PrinterConfig& config) { Contactless(config, std::string(150, 'i')); });
    std::array<char, 100> info{};
    ASSERT_TRUE(printer.UrOpenInfo(info.data(), info.size()));
    // Of 150 characters, 99 fit before the closing zero in a buffer of 100; the other 51 are read
    // and dropped.
    EXPECT_EQ(std::string(info.data()), std::string(99, 'i'));
    EXPECT_EQ(printer.LeftoverCount(), 0u);
    std::uint8_t status = 0xEE;
    EXPECT_TRUE(printer.MifareConfig(status));
    EXPECT_EQ(status, 0) << "the next reply is read from its own start";
}

TEST_F(DevicePrinter, UrOpenInfoWithoutAnAnswerClosesTheChannel) {
    StartConnected(Model::KVD730,
                   [](sim::PrinterConfig& config) { config.peripherals.universalReader = {}; });
    std::array<char, 100> info{};
    EXPECT_FALSE(printer.UrOpenInfo(info.data(), info.size()));
    // On failure the driver closes the channel it opened, so a caller whose open failed has
    // nothing to close.
    EXPECT_EQ(Frames(sim::FrameKind::Close, 16).size(), 1u);
}

TEST_F(DevicePrinter, MifareSequenceReadsTheCardInTheField) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { Contactless(config); });
    // Each start value that is checked later differs from the expected answer, so a result the
    // driver never wrote would be noticed.
    std::uint8_t status = 0xEE, rq1 = 0, rq2 = 0xEE, extra = 0;
    std::uint32_t serial = 0;
    ASSERT_TRUE(printer.MifarePowerOn());
    ASSERT_TRUE(printer.MifareConfig(status));
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(printer.MifareRequest(status, rq1, rq2));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rq1, 0x04);
    EXPECT_EQ(rq2, 0x00);
    ASSERT_TRUE(printer.MifareAnticollision(status, serial));
    EXPECT_EQ(serial, CardSerial);
    // The order is that of the card protocol: the serial number found by the anticollision step is
    // what selects the card.
    ASSERT_TRUE(printer.MifareSelect(serial, status, extra));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(extra, 0x08);
    // Five requests, all with 0x39 and a count in the fourth byte, followed by the step number 0
    // to 4. Power-on carries one argument, so its count is 2; select carries the four bytes of the
    // serial, high byte first, so its count is 5.
    EXPECT_EQ(sim::PayloadOf(simulator->Transcript(), sim::FrameKind::Data, 16),
              (Bytes{0x39, 0,    0, 2, 0x00, 0x01, 0x39, 0, 0, 1, 0x01, 0x39, 0,    0,    1,
                     0x02, 0x39, 0, 0, 1,    0x03, 0x39, 0, 0, 5, 0x04, 0x5A, 0x3C, 0x9E, 0x01}));
    EXPECT_EQ(printer.LeftoverCount(), 0u);
}

TEST_F(DevicePrinter, MifareAnticollisionReplyOfThreeBytesLeavesTheSerialUnchanged) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) {
        Contactless(config);
        config.peripherals.universalReader.anticollisionReplyBytes = 3;
    });
    std::uint8_t status = 0xEE;
    std::uint32_t serial = 0x11223344;
    // True means that a status arrived. One byte of the three is the status, and the two left
    // cannot fill a four-byte serial, so the caller's value stays whole instead of being partly
    // overwritten.
    ASSERT_TRUE(printer.MifareAnticollision(status, serial));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(serial, 0x11223344u);
}

TEST_F(DevicePrinter, MifareRequestWithoutACardReportsItsStatus) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) {
        Contactless(config);
        config.peripherals.universalReader.cardInField = false;
    });
    std::uint8_t status = 0, rq1 = 0x77, rq2 = 0x77;
    // A missing card is an answer from the reader and not a failed exchange: the call succeeds and
    // the caller must look at the status.
    ASSERT_TRUE(printer.MifareRequest(status, rq1, rq2));
    EXPECT_NE(status, 0);
    EXPECT_EQ(rq1, 0x77) << "only the status came";
}

TEST_F(DevicePrinter, UrLedSendsTheValueToTheReader) {
    StartConnected(Model::KVD730, [](sim::PrinterConfig& config) { Contactless(config); });
    ASSERT_TRUE(printer.UrLed(2));
    EXPECT_EQ(sim::PayloadOf(simulator->Transcript(), sim::FrameKind::Data, 16),
              (Bytes{0x02, 0x00, 0x00, 0x02, 0x0B, 0x02}));
    EXPECT_EQ(simulator->State().readers.urLed, 2);
}

} // namespace
