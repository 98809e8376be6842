// Choosing the family, the handshakes, identification, the print state and disconnecting.
#include "driver/ConnectionTables.h"
#include "driver/Models.h"
#include "driver/TDPrinter.h"
#include "driver/TaggedTextTables.h"
#include "driver/TrafficNames.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillset {

namespace {

bool BitSet(const std::uint8_t* block, FeatureSource source) {
    return source.byte != 0 && ((block[source.byte] >> source.bit) & 1u) != 0;
}

constexpr std::uint32_t Bit(Feature feature) {
    return 1u << static_cast<unsigned>(feature);
}

} // namespace

std::string ConnectErrorText(ConnectError error) {
    switch (error) {
    case ConnectError::None:
        return "no error";
    case ConnectError::PortFailed:
        return "the port could not be opened";
    case ConnectError::NoAnswer:
        return "no answer from the printer (check the family, the speed, the cable and that it is switched "
               "on)";
    case ConnectError::WrongModel:
        return "the printer that answered is not of the chosen family";
    case ConnectError::SendFailed:
        return "the printer did not accept the identification request";
    case ConnectError::OtherFamily:
        return "the answer looks like another family's, or the speed is wrong (check the family and the "
               "speed)";
    case ConnectError::LineLost:
        return "the port went away during the handshake (cable or adapter unplugged?)";
    case ConnectError::Stopped:
        return "stopped before the printer answered";
    }
    return "the connection failed";
}

TDPrinter::TDPrinter() {
    link_.Port().SetStopCheck([this] { return PortStopAsked(); });
}

TDPrinter::~TDPrinter() {
    if (connected_)
        Disconnect();
}

bool TDPrinter::SetPrinterFamily(std::uint8_t family) {
    if (connected_ || family >= FamilyCount)
        return false;
    familyWord_ = static_cast<std::uint16_t>((familyWord_ & ~0x07u) | family);
    return true;
}

bool TDPrinter::Fail(ConnectError error) {
    lastConnectError_ = error;
    return false;
}

bool TDPrinter::Connect(std::uint8_t family, std::string_view portName, std::uint32_t speed) {
    if (!OpenForHandshake(family, portName, speed))
        return false;
    if (!Handshake()) {
        CloseAfterFailedHandshake();
        return false;
    }
    if (!ResetPrintState(0x07) && resetFailure_ == StepFailure::None)
        resetFailure_ = LastFailure();
    connected_ = true;
    return true;
}

bool TDPrinter::IdentifyOn(std::uint8_t family, std::string_view portName, std::uint32_t speed) {
    if (connected_ || !OpenForHandshake(family, portName, speed))
        return false;
    const bool identified = IdentifyingHandshake();
    if (protocolSwitchedOn_)
        SwitchProtocolBack();
    if (!identified) {
        CloseAfterFailedHandshake();
        return false;
    }
    link_.Port().Close();
    return true;
}

bool TDPrinter::OpenForHandshake(std::uint8_t family, std::string_view portName, std::uint32_t speed) {
    link_.Traffic().Begin();
    connectFamily_ = family;
    portName_ = std::string(portName);
    lastConnectError_ = ConnectError::None;
    resetFailure_ = StepFailure::None;
    protocolSwitchedOn_ = false;
    ClearFailure();
    if (connected_)
        link_.Port().Close();
    // Bytes an earlier printer sent and nobody read must not become this connection's first reply.
    link_.ForgetReplies();
    if (!link_.Port().Open(portName, speed))
        return Fail(ConnectError::PortFailed);
    // Refused while a connection is still marked open; the handshake then runs with the family
    // already stored.
    SetPrinterFamily(family);
    return true;
}

void TDPrinter::CloseAfterFailedHandshake() {
    if (link_.Port().Stopped())
        lastConnectError_ = ConnectError::Stopped;
    else if (link_.Port().IsGone())
        lastConnectError_ = ConnectError::LineLost;
    link_.Port().Close();
    link_.Traffic().Flush();
}

// Sent even when the stop check has given the port up: a printer left in the link protocol would
// take the next program's bytes for frames. It is one write, as short as its wire time.
void TDPrinter::SwitchProtocolBack() {
    link_.Port().SetStopCheck({});
    std::array<std::uint8_t, HeaderSize + ProtocolOffPacket.size()> frame{};
    const ChannelHeader header = MakeHeader(ChannelPrinter, LinkRequest::Data, ProtocolOffPacket.size());
    std::copy(header.begin(), header.end(), frame.begin());
    std::copy(ProtocolOffPacket.begin(), ProtocolOffPacket.end(), frame.begin() + HeaderSize);
    static_cast<void>(WritePort(frame.data(), frame.size(), 0));
    link_.Port().SetStopCheck([this] { return PortStopAsked(); });
}

void TDPrinter::SetStopCheck(std::function<bool()> check) {
    stopCheck_ = std::move(check);
    link_.Port().SetStopCheck([this] { return PortStopAsked(); });
}

bool TDPrinter::PortStopAsked() {
    if (bitmapInFlight_.watch)
        BitmapCancelled(bitmapInFlight_);
    return stopCheck_ && stopCheck_();
}

const PrinterModel* TDPrinter::OtherFamilyModel() const {
    const PrinterModel* model = ModelOfPrinterName(PrinterName());
    return model && model->family != PrinterFamily() ? model : nullptr;
}

ConnectError TDPrinter::ConnectErrorOf(StepFailure failure) const {
    switch (failure) {
    case StepFailure::NoAnswer:
    case StepFailure::Unanswered:
    case StepFailure::CutShort:
        return ConnectError::NoAnswer;
    case StepFailure::Garbled:
        return ConnectError::OtherFamily;
    case StepFailure::LineLost:
        return ConnectError::LineLost;
    default:
        return ConnectError::SendFailed;
    }
}

bool TDPrinter::Handshake() {
    if (!IdentifyingHandshake())
        return false;
    // Its result does not decide the connection: the printer is known by now. It decides whether
    // an operation on it can be complete (ResetFailure).
    if (!Send(InitializeCommand))
        resetFailure_ = LastFailure();
    return true;
}

bool TDPrinter::IdentifyingHandshake() {
    link_.SetLinkProtocolOn(false);
    SleepMs(HandshakeSettleMs);
    DrainInput();
    // A line coming up settles in its own time, and a byte sent into it is lost: the first one
    // waits a moment beyond the drain's silence, as the drain's last read has always ended.
    SleepMs(LineSettleMs);
    switch (Traits().handshake) {
    case Handshake::WakeThenIdentify:
        return HandshakeRT21();
    case Handshake::ProbeOrSwitchOn:
        return HandshakeRT37();
    case Handshake::Identify:
        return HandshakeMVT26();
    case Handshake::ProbeThenIdentify:
        return HandshakeKVD();
    }
    return HandshakeKVD();
}

bool TDPrinter::HandshakeRT21() {
    if (!Send(WakeUpPair))
        return Fail(ConnectErrorOf(LastFailure()));
    SleepMs(TimeBase / 10);
    DrainInput();
    if (!Send(IdentifyCommand))
        return Fail(ConnectErrorOf(LastFailure()));
    if (!Identify(RT21IdentifyMs))
        return false;
    if (std::strcmp(printerName_.data(), RT21Identity) != 0)
        return Fail(ConnectError::WrongModel);
    return true;
}

bool TDPrinter::HandshakeRT37() {
    if (!ProbeForLink(RT37Probe.data(), RT37Probe.size())) {
        protocolSwitchedOn_ = true;
        if (!Send(ProtocolOnPacket))
            return Fail(ConnectErrorOf(LastFailure()));
    }
    link_.SetLinkProtocolOn(true);
    DrainInput();
    if (!Send(IdentifyCommand))
        return Fail(ConnectErrorOf(LastFailure()));
    if (!Identify(IdentifyMs))
        return false;
    featureBits_ |= Bit(Feature::SmartCardChannel) | Bit(Feature::ContactlessChannel);
    return true;
}

bool TDPrinter::HandshakeMVT26() {
    DrainInput();
    if (!Send(IdentifyCommand))
        return Fail(ConnectErrorOf(LastFailure()));
    return Identify(IdentifyMs);
}

bool TDPrinter::HandshakeKVD() {
    // A KVD printer that answers no probe is driven without the link protocol.
    ProbeForLink(KVDProbe.data(), KVDProbe.size());
    DrainInput();
    if (!Send(IdentifyCommand))
        return Fail(ConnectErrorOf(LastFailure()));
    if (!Identify(IdentifyMs))
        return false;
    if (LinkProtocolOn())
        featureBits_ |= Bit(Feature::SmartCardChannel) | Bit(Feature::ContactlessChannel);
    return true;
}

// Any four bytes in answer mean a printer that speaks the link protocol; their content says
// nothing more.
bool TDPrinter::ProbeForLink(const std::uint8_t* probe, std::size_t length) {
    for (int attempt = 0; attempt < ProbeAttempts; ++attempt) {
        // An unanswered probe is what a printer without the link protocol gives, so only the
        // answer counts, not whether the bytes went out.
        static_cast<void>(SendNamed(ProbeSend, {}, probe, length, CommandTimeoutMs));
        std::array<std::uint8_t, HeaderSize> reply{};
        if (Receive(reply.data(), reply.size(), ProbeReplyMs) == static_cast<int>(reply.size())) {
            link_.Traffic().NameReply([] { return "the link protocol answers"; });
            link_.SetLinkProtocolOn(true);
            // A printer that was already talking the link protocol may still hold the answer to
            // a command of an earlier session whose acknowledgement was lost: it must not become
            // the identification.
            link_.ExpectLateReply();
            DropLateReplies();
            return true;
        }
    }
    return false;
}

bool TDPrinter::Identify(std::uint32_t timeoutMs) {
    std::array<std::uint8_t, IdentificationSize> block{};
    if (!Received(Receive(block.data(), block.size(), timeoutMs), block.size()))
        return Fail(ConnectErrorOf(LastFailure()));
    // Names are text; bytes outside it are the answer of another protocol or of another speed,
    // and must not be shown as a printer's name.
    const auto isText = [](std::uint8_t byte) { return byte == 0x00 || (byte >= 0x20 && byte < 0x7F); };
    if (!std::all_of(block.begin(), block.begin() + PrinterNameChars, isText))
        return Fail(ConnectError::OtherFamily);
    DecodeIdentification(block.data());
    link_.Traffic().NameReply([this] {
        return "identification: " + PrinterName() + ", firmware " + std::to_string(firmwareVersion_);
    });
    return true;
}

bool TDPrinter::ReadIdentification() {
    if (!connected_)
        return false;
    // The reader channels are the handshake's finding, not the block's; they stay as it found them.
    const std::uint32_t channels =
        featureBits_ & (Bit(Feature::SmartCardChannel) | Bit(Feature::ContactlessChannel));
    if (!Ask(IdentifyCommand))
        return false;
    std::array<std::uint8_t, IdentificationSize> block{};
    if (!Received(Receive(block.data(), block.size()), block.size()))
        return false;
    const auto isText = [](std::uint8_t byte) { return byte == 0x00 || (byte >= 0x20 && byte < 0x7F); };
    if (!std::all_of(block.begin(), block.begin() + PrinterNameChars, isText))
        return Note(StepFailure::Garbled);
    DecodeIdentification(block.data());
    featureBits_ |= channels;
    return true;
}

void TDPrinter::DecodeIdentification(const std::uint8_t* block) {
    printerName_.fill('\0');
    firmwareVersion_ = 0;
    featureBits_ = 0;
    std::copy_n(block, PrinterNameChars, printerName_.begin());
    // The first character is never cleared, so a name of blanks keeps one.
    for (std::size_t i = PrinterNameChars - 1; i > 0 && printerName_[i] == ' '; --i)
        printerName_[i] = '\0';
    // The digits are not checked: the printer's bytes are taken as they come.
    firmwareVersion_ =
        static_cast<std::uint16_t>(100 * (block[22] - '0') + 10 * (block[23] - '0') + (block[24] - '0'));
    const bool kvd = Traits().features == FeatureLayout::Kvd;
    for (const FeatureRow& row : FeatureTable) {
        if (BitSet(block, kvd ? row.kvdFamily : row.olderFamilies))
            featureBits_ |= Bit(row.feature);
    }
}

std::string TDPrinter::PrinterName() const {
    return std::string(printerName_.data(), ::strnlen(printerName_.data(), printerName_.size()));
}

bool TDPrinter::ResetPrintState(std::uint8_t groups) {
    if (groups & 0x01) {
        State.Intensity = 3;
        State.LeftMargin = 0;
    }
    if (groups & 0x02) {
        State.SmallFont = State.Bold = State.Underline = State.Rotated = State.UpsideDown =
            State.DoubleHeight = State.DoubleWidth = 0;
        State.AutoLineSpacing = 1;
        State.LineSpacing = CharHeightDots(false, false, false, false) + DefaultLineGapDots;
    }
    if (groups & 0x04) {
        State.BarcodeWidth = 3;
        State.BarcodeAlignment = 0;
        State.BarcodeHeight = 162;
        State.BarcodeHriPosition = 2;
    }
    const bool textState = SendTextState();
    return SendBarcodeState() && textState;
}

namespace {
std::uint8_t Low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t High(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}
} // namespace

bool TDPrinter::SendTextState() {
    const auto printMode = static_cast<std::uint8_t>(
        (State.SmallFont ? 0x01 : 0) | (State.Bold ? 0x08 : 0) | (State.DoubleHeight ? 0x10 : 0) |
        (State.DoubleWidth ? 0x20 : 0) | (State.Underline ? 0x80 : 0));
    const std::array<std::uint8_t, 28> block{
        ESC,
        '!',
        printMode,
        ESC,
        '3',
        Low(State.LineSpacing),
        ESC,
        'Y',
        Low(State.Intensity),
        ESC,
        'V',
        State.Rotated,
        ESC,
        '{',
        State.UpsideDown,
        GS,
        'L',
        Low(State.LeftMargin),
        High(State.LeftMargin),
        ESC,
        'a',
        State.Alignment,
        ESC,
        'I',
        State.Italic,
        ESC,
        '%',
        State.PercentMode,
    };
    return Send(block);
}

bool TDPrinter::SendBarcodeState() {
    const std::array<std::uint8_t, 12> block{
        ESC, 'a', Low(State.BarcodeAlignment),   GS, 'w', Low(State.BarcodeWidth),
        GS,  'H', Low(State.BarcodeHriPosition), GS, 'h', Low(State.BarcodeHeight),
    };
    return Send(block);
}

void TDPrinter::Disconnect() {
    if (!connected_)
        return;
    // No acknowledgement comes for it; a printer that missed it answers the next probe in the
    // link protocol, which the RT-37 handshake takes as it is.
    if (TraitsOf(static_cast<Family>(connectFamily_)).link == LinkProtocol::SwitchedOn)
        static_cast<void>(Send(ProtocolOffPacket));
    link_.Port().Close();
    connected_ = false;
    link_.Traffic().Flush();
}

bool TDPrinter::SwitchSpeed(std::uint32_t speed) {
    if (!connected_ || !link_.Port().ChangeSpeed(speed))
        return Note(StepFailure::NotOffered);
    link_.Traffic().Noted("port", [speed] { return "now at " + std::to_string(speed) + " bit/s"; });
    return true;
}

bool TDPrinter::Reconnect() {
    const std::uint32_t speed = Speed();
    const std::string port = portName_;
    Disconnect();
    return Connect(static_cast<std::uint8_t>(connectFamily_), port, speed);
}

bool TDPrinter::PowerOff(bool sendCommand) {
    if (!connected_)
        return false;
    // With the command sent the printer switches itself off, so no protocol-off packet goes first.
    bool taken = true;
    if (sendCommand)
        taken = Send(PowerOffCommand);
    else
        Disconnect();
    link_.Port().Close();
    connected_ = false;
    link_.Traffic().Flush();
    return taken;
}

bool TDPrinter::FeedDotLines(std::uint8_t dotLines) {
    const std::array<std::uint8_t, 3> command{ESC, FeedDotLinesCode, dotLines};
    return Send(command);
}

bool TDPrinter::FeedAfterPrint() {
    const std::string name = PrinterName();
    const bool longFeed = name.find("KVD-630") != std::string::npos ||
                          name.find("RT48") != std::string::npos || name.find("RT-48") != std::string::npos;
    return FeedDotLines(longFeed ? TearBarFeedLong : TearBarFeedShort);
}

} // namespace quillset
