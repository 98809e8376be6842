#pragma once

#include "driver/Families.h"
#include "driver/PrinterLink.h"
#include "driver/StepFailure.h"
#include "driver/TrafficRecorder.h"
#include "link/LinkProtocol.h"
#include "link/Tserial.h"
#include "link/WallClock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillset {

struct PrinterModel;

// Bit numbers of FeatureBits (bit n is Fn).
enum class Feature : std::uint8_t {
    IrDA = 0,
    MagStripeReader = 1,
    MagStripe3Track = 2,
    Katakana = 3,
    Feature4 = 4, // reported by the printer, not used by the utility
    Fahrenheit = 5,
    Bluetooth = 6,
    FirmwareUpgrade = 7,
    Korean = 8,
    BlackMarks = 9,
    BarcodeReader = 10,
    UsbA = 11,
    UsbB = 12,
    Switch1 = 13,
    Switch2 = 14,
    Switch3 = 15,
    Switch4 = 16,
    Switch5 = 17,
    Switch6 = 18,
    Switch7 = 19,
    Switch8 = 20,
    Switch9 = 21,
    Switch10 = 22,
    SmartCardChannel = 23,
    ContactlessChannel = 24,
};

// Why the last Connect failed, for the caller to tell the operator.
enum class ConnectError {
    None,
    PortFailed,  // see LastPortError()
    NoAnswer,    // no or short identification reply
    WrongModel,  // the RT-21 identity check failed
    SendFailed,  // the printer refused the identification request or stayed busy
    OtherFamily, // what came back is not the chosen family's protocol, or not at this speed
    LineLost,    // the port went away during the handshake
    Stopped,     // the stop check gave the port up before the printer was identified
};

std::string ConnectErrorText(ConnectError error);

// How a barcode scanner read went, and how the prints that report through LastResult went. The
// numbers are what LastResult holds.
enum class BarcodeResult : std::int16_t {
    Done = 0,
    NoBarcode = 1, // no barcode scanned (read only)
    NoAnswer = 2,  // the scanner, or the printer, gave no usable answer
    Refused = 3,   // no place for the value, an unknown parameter, or a print the printer does not offer
};

// What the operator is told: "Barcode successfully read!", "No barcode to read!", or
// "Barcode reader failure".
std::string_view BarcodeResultText(BarcodeResult result);

constexpr std::size_t IdentificationSize = 32;
constexpr std::size_t PrinterNameSize = 24;
constexpr std::size_t PrinterNameChars = 22;
constexpr std::size_t WorkBufferSize = 1604;
constexpr std::uint32_t DefaultTimeBase = 1000;

// The print state kept in step with the printer: what the text and barcode commands print with.
struct PrintState {
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    std::uint8_t SmallFont = 0;
    std::uint8_t Underline = 0;
    std::uint8_t Rotated = 0;
    std::uint8_t UpsideDown = 0;
    std::uint8_t DoubleHeight = 0;
    std::uint8_t DoubleWidth = 0;
    std::uint8_t Alignment = 0;
    std::uint8_t AutoLineSpacing = 0;
    std::uint8_t PercentMode = 0;
    std::uint16_t Intensity = 0;
    std::uint16_t LineSpacing = 0;
    std::uint16_t LeftMargin = 0;
    std::uint16_t BarcodeWidth = 0;
    std::uint16_t BarcodeHeight = 0;
    std::uint16_t BarcodeHriPosition = 0;
    std::uint16_t BarcodeAlignment = 0;
};

// The driver for one printer: its link (PrinterLink), the identification of the connected printer
// and the print state that text and barcode commands keep in step with it. Member definitions
// live in one file per command group.
class TDPrinter {
public:
    TDPrinter();
    ~TDPrinter();
    TDPrinter(const TDPrinter&) = delete;
    TDPrinter& operator=(const TDPrinter&) = delete;

    // What the next text and barcode print with, as the printer was last told.
    PrintState State;
    // Result of the last barcode-scanner parameter query, or of the last print reporting here.
    BarcodeResult LastResult = BarcodeResult::Done;
    // Timing scale of the handshake and reader waits.
    std::uint32_t TimeBase = DefaultTimeBase;
    // Scratch space in which the text, card and barcode commands build commands and replies.
    std::span<std::uint8_t, WorkBufferSize> WorkBuffer() { return workBuffer_; }

    // --- Link primitives (PrinterLink) -----------------------------------------------------
    [[nodiscard]] bool WritePort(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
        return link_.WritePort(data, length, timeoutMs);
    }
    int ReadPort(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) {
        return link_.ReadPort(data, length, timeoutMs);
    }
    int ReadPortUntilByte(std::uint8_t* buffer, std::size_t maxLength, std::uint32_t timeoutMs,
                          std::uint8_t terminator) {
        return link_.ReadPortUntilByte(buffer, maxLength, timeoutMs, terminator);
    }
    [[nodiscard]] bool SendOnChannel(std::uint8_t channel, const std::uint8_t* data, std::size_t length,
                                     std::uint32_t timeoutMs) {
        return link_.SendOnChannel(channel, data, length, timeoutMs);
    }
    int ReceiveOnChannel(std::uint8_t channel, std::uint8_t* buffer, std::size_t length,
                         std::uint32_t timeoutMs) {
        return link_.ReceiveOnChannel(channel, buffer, length, timeoutMs);
    }
    int ReceiveUntilByte(std::uint8_t channel, std::uint8_t* buffer, std::size_t maxLength,
                         std::uint32_t timeoutMs, std::uint8_t terminator) {
        return link_.ReceiveUntilByte(channel, buffer, maxLength, timeoutMs, terminator);
    }
    std::optional<std::size_t> ReceiveReply(std::uint8_t* buffer, std::size_t maxLength) {
        return link_.ReceiveReply(buffer, maxLength);
    }
    void DropLateReplies() { link_.DropLateReplies(); }
    bool OpenChannel(std::uint8_t channel) { return link_.OpenChannel(channel); }
    bool CloseChannel(std::uint8_t channel) { return link_.CloseChannel(channel); }
    void DrainInput() { link_.DrainInput(); }

    // Channel 1, the printer itself. True when the printer took the command: acknowledged it
    // with the link protocol, or took every byte of it without.
    [[nodiscard]] bool Send(const std::uint8_t* data, std::size_t length,
                            std::uint32_t timeoutMs = CommandTimeoutMs) {
        return SendOnChannel(ChannelPrinter, data, length, timeoutMs);
    }
    template <std::size_t N>
    [[nodiscard]] bool Send(const std::array<std::uint8_t, N>& command,
                            std::uint32_t timeoutMs = CommandTimeoutMs) {
        return Send(command.data(), N, timeoutMs);
    }
    // A command its builder refused (a value or text the printer would misread) is not sent, and
    // so not taken.
    template <class Bytes> [[nodiscard]] bool SendBuilt(const std::optional<Bytes>& command) {
        return command && Send(command->data(), command->size());
    }
    // The secret's bytes reach the printer and no view of the traffic.
    [[nodiscard]] bool SendBuilt(const std::optional<SecretCommand>& command) {
        return command && SendNamed({}, command->secret, command->data(), command->size(), CommandTimeoutMs);
    }
    // A command whose reply is read next. What is left of an earlier reply that came after its
    // deadline is dropped first, so it cannot be taken for this command's answer.
    [[nodiscard]] bool Ask(const std::uint8_t* data, std::size_t length) {
        DropLateReplies();
        return Send(data, length);
    }
    template <std::size_t N> [[nodiscard]] bool Ask(const std::array<std::uint8_t, N>& command) {
        return Ask(command.data(), N);
    }
    int Receive(std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs = CommandTimeoutMs) {
        return ReceiveOnChannel(ChannelPrinter, buffer, length, timeoutMs);
    }

    StepFailure LastFailure() const { return link_.LastFailure(); }
    void ClearFailure() { link_.ClearFailure(); }
    // Asked while the port waits for the printer; once it says stop, every wait ends at once and
    // the step fails as cancelled (see SerialDevice::SetStopCheck). An empty function removes it.
    void SetStopCheck(std::function<bool()> check);
    // The operator's stop of the operation, where SetStopCheck stops the port: asked before every
    // step of an operation (Outcome), between the frames of a long transfer and while a wait for
    // the operator goes on (a scan). Once it says stop, the operation ends at its next safe point,
    // the frame in flight taken or refused and a logo's bitmap completed, and the port stays
    // usable for what leaves the printer as it should be. An empty function removes it.
    void SetCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    bool CancelAsked() const { return cancelCheck_ && cancelCheck_(); }

    // Every frame and raw transfer of the connections to come, named, goes to the sink as well;
    // none by default. The sink must outlive its use here (SetTrafficSink(nullptr) ends it).
    void SetTrafficSink(TrafficSink* sink) { link_.Traffic().SetSink(sink); }

    // --- Connection -------------------------------------------------------------------------
    bool SetPrinterFamily(std::uint8_t family);
    bool Connect(std::uint8_t family, std::string_view portName, std::uint32_t speed);
    // The family's handshake on the port at the speed and nothing more: no reset and no print
    // state, so that a search for a printer sends nothing but what identifies one. The port is
    // closed again before it returns, and an RT-37 that this handshake switched into the link
    // protocol is switched back, identified or not, so the printer is left as it was found. True
    // when the printer identified itself (the identification area then holds what it said);
    // refused while connected.
    bool IdentifyOn(std::uint8_t family, std::string_view portName, std::uint32_t speed);
    void Disconnect();
    // The connection's port at the speed the printer runs at once it has taken a speed command:
    // whatever is sent next goes at that speed. False when the port refuses the speed.
    [[nodiscard]] bool SwitchSpeed(std::uint32_t speed);
    // Disconnects and connects again, same family and port, at the port's speed: a printer that
    // has just taken a new speed is then known to run at it.
    [[nodiscard]] bool Reconnect();
    // The speed the port runs at, bit/s: the one connected at, or the one switched to.
    std::uint32_t Speed() const { return link_.Port().PortSpeed(); }
    // True when the power-off command was taken (always true without it).
    bool PowerOff(bool sendCommand);
    bool Handshake();
    void DecodeIdentification(const std::uint8_t* block);
    // Asks a connected printer for its identification again, for what a settings write changed in
    // it (the KVD option switches); the old identification stays when the answer does not come.
    bool ReadIdentification();
    // True when the printer took both state blocks.
    [[nodiscard]] bool ResetPrintState(std::uint8_t groups);
    [[nodiscard]] bool SendTextState();
    [[nodiscard]] bool SendBarcodeState();
    [[nodiscard]] bool FeedDotLines(std::uint8_t dotLines);
    [[nodiscard]] bool FeedAfterPrint();
    // Connect succeeds once the printer is identified; why it then did not take the reset and the
    // print state sent behind the identification, or None when it did. An operation on such a
    // connection cannot be complete: the printer does not print as the driver believes.
    StepFailure ResetFailure() const { return resetFailure_; }
    // The model the identification names when it is of another family than the one this
    // connection runs (an RT-37 answers the KVD handshake), or nothing. Such a connection drives
    // the printer with another family's link, settings and tables, so no operation on it can be
    // complete.
    const PrinterModel* OtherFamilyModel() const;

    // --- Information and settings (Information.cpp) ----------------------------------------
    // The printer's clock; the weekday counts from 0 = Sunday.
    struct ClockTime {
        int year = 0;
        int month = 0;
        int day = 0;
        int weekday = 0;
        int hour = 0;
        int minute = 0;
        int second = 0;
        bool operator==(const ClockTime&) const = default;

        // This computer's moment, with the weekday its date falls on.
        static ClockTime Of(const WallTime& now) {
            return {now.year, now.month, now.day, WeekdayOf(now), now.hour, now.minute, now.second};
        }
    };
    struct LinkStatusReply {
        std::uint16_t word = 0;
        std::uint8_t status = 0;
        std::array<std::uint8_t, 2> extra{};
    };
    // Tenths of a volt and degrees Celsius; 0 when the printer does not answer.
    std::uint8_t ReadVoltage();
    std::uint8_t ReadTemperature();
    // The same exchanges, false when the reading did not come, so that a missing one is never
    // taken for a 0.
    bool ReadVoltage(std::uint8_t& voltage);
    bool ReadTemperature(std::uint8_t& celsius);
    // A refused precondition (connection, family, firmware, range) sends nothing and gives false,
    // -1 for the registers. The out values change only on success.
    bool ReadShortSerial(std::string& serial);
    bool ReadSerial(std::string& serial);
    bool ReadClock(ClockTime& clock);
    [[nodiscard]] bool SetClock(const ClockTime& clock);
    int ReadRegister(int number);
    [[nodiscard]] bool WriteRegister(int number, int value);
    bool ReadSettingsBlock(char digit, std::string& block);
    bool ReadLinkStatus(LinkStatusReply& reply);
    // The InfoSelector values of InformationTables.h.
    int ReadInfo(int selector);
    // Sent only when the index differs from the stored one; an unchanged one is true.
    [[nodiscard]] bool SetDensity(std::uint8_t index);
    [[nodiscard]] bool SetLineSpacing(unsigned dots);
    [[nodiscard]] bool SetUserText(std::string_view text);
    [[nodiscard]] bool PrintLine(std::string_view text);
    [[nodiscard]] bool PrintSelfTest(bool longTest);
    // The gates on family and firmware of the commands above, for pages that decide what to show.
    bool ClockOffered() const;
    bool RegisterOffered(int number) const;
    bool SettingsBlockOffered(char digit) const;
    bool BluetoothNameOffered() const;
    // The model tests: the printer name holds one of the texts, case-sensitively.
    bool NameContainsAny(std::span<const std::string_view> texts) const {
        const std::string name = PrinterName();
        for (const std::string_view text : texts)
            if (name.find(text) != std::string::npos)
                return true;
        return false;
    }

    // --- Tagged text (TaggedText.cpp) -------------------------------------------------------
    // Bits of the option word of PrintTaggedText.
    enum TagOption : std::uint32_t {
        TagItalic = 0x0001,
        TagBold = 0x0002,
        TagUnderline = 0x0004,
        TagDoubleWidth = 0x0008,
        TagDoubleHeight = 0x0010,
        TagRotated = 0x0020,
        TagUpsideDown = 0x0040,
        TagCentre = 0x0100,
        TagRight = 0x0200,
        TagSmallFont = 0x0400,
        TagNoFinalLineBreak = 0x0800,
        TagWordWrap = 0x1000,
        TagContinue = 0x2000,
        TagSave = 0x4000,
    };
    // True when the printer took every block of the text.
    [[nodiscard]] bool PrintTaggedText(std::string_view text, std::uint32_t options = 0);

    // --- Card readers (CardReaders.cpp) -----------------------------------------------------
    // A track as the reader gives it: up to 300 characters and the terminating NUL.
    static constexpr std::size_t TrackChars = 300;
    using TrackBuffer = std::array<char, TrackChars + 1>;
    static constexpr std::size_t AtrCapacity = 39;
    using AtrBuffer = std::array<std::uint8_t, AtrCapacity>;
    // Asked between polls while a card read waits for a swipe; true ends the wait.
    using CancelCheck = std::function<bool()>;
    // Told how far a long transfer has got (bytes of all) and asked between its frames whether
    // the operator wants it to stop.
    struct TransferWatch {
        std::function<void(std::size_t done, std::size_t total)> progress;
        CancelCheck cancelled;
        // Told once, at once, when a cancel comes that the transfer can only take by finishing
        // first: the rest goes out blank, so that the printer takes commands again, in the time
        // given. A stop of the port (SetStopCheck, RequestStopNow) cuts that short and leaves the
        // printer waiting for the rest.
        std::function<void(Millis msLeft)> finishing;
    };

    // A null buffer means that track is not wanted; a timeout of 0 seconds means 65535. The read
    // ends when a card was read, at the overall deadline (timeout + 1 s) or when cancelled says
    // so, and always releases the reader.
    bool MagCardRead(TrackBuffer* track1, TrackBuffer* track2, TrackBuffer* track3,
                     std::uint16_t timeoutSeconds, const CancelCheck& cancelled = {});
    bool SmartCardOpen();
    [[nodiscard]] bool SmartCardClose();
    // Reply data bytes kept (0 without a reply buffer), or -1. Data that does not fit the reply
    // buffer is read and dropped.
    int SmartCardRequest(std::uint8_t command, std::uint8_t parameter, const std::uint8_t* data,
                         std::size_t dataLength, std::uint8_t* reply, std::size_t replySize,
                         std::uint32_t deadlineMs);
    bool SmartCardPower(bool on);
    [[nodiscard]] bool SmartCardSelectSlot(std::uint8_t slot);
    bool SmartCardReset(AtrBuffer* atr, std::size_t* atrLength, std::uint8_t* protocol);
    bool UrRequest(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                   std::size_t replySize, std::size_t* count);
    // Room for the universal reader's information text and its NUL.
    static constexpr std::size_t UrInfoTextSize = 100;
    bool UrOpenInfo(char* text, std::size_t size);
    // The reader's name in its information text: up to the first ";" or control character.
    static std::string UrReaderName(const char* info);
    [[nodiscard]] bool UrClose();
    [[nodiscard]] bool UrLed(std::uint8_t value);
    bool MifarePowerOn();
    bool MifareConfig(std::uint8_t& status);
    bool MifareRequest(std::uint8_t& status, std::uint8_t& rq1, std::uint8_t& rq2);
    bool MifareAnticollision(std::uint8_t& status, std::uint32_t& serial);
    bool MifareSelect(std::uint32_t serial, std::uint8_t& status, std::uint8_t& extra);

    // --- Barcodes (Barcodes.cpp) -----------------------------------------------------------
    BarcodeResult BarcodeGetParam(std::uint16_t parameter, std::uint8_t* value);
    BarcodeResult BarcodeRead(std::uint16_t& type, std::string& data);
    // Empty when the code is not a known symbology.
    static std::string_view BarcodeTypeName(std::uint8_t code);
    void BarcodeSetWidth(std::uint16_t n);
    void BarcodeSetHeight(std::uint16_t n);
    void BarcodeSetHriPosition(std::uint16_t n);
    // Data that does not fit the command's length field (255 bytes for GS k, the CODE 128 prefix
    // included; 91 for PDF-417 and 93 for QR in their 100-byte command) is refused with false and
    // nothing is sent; so is one-dimensional data the printer would print nothing of: data its
    // type does not take (driver/BarcodeRules.h), or bars wider than the head at the module width.
    [[nodiscard]] bool BarcodePrint(std::uint8_t typeIndex, std::string_view data);
    [[nodiscard]] bool BarcodePrintPdf417(std::uint8_t sizeIndex, std::string_view data);
    [[nodiscard]] bool BarcodePrintQr(std::uint8_t sizeIndex, std::string_view data);

    // --- Logo and paper (LogoPaper.cpp) ----------------------------------------------------
    [[nodiscard]] bool FeedLine();
    [[nodiscard]] bool PrintLogo(std::uint8_t mode);
    // Stores the logo of a raw or run-length packed logo file; false when it cannot be read or
    // holds no storable logo, and then nothing is sent; false too when the printer did not take
    // the header or the bitmap (a refused frame, a line that went away), both sent all the same.
    [[nodiscard]] bool LoadLogoFile(const std::string& path);
    // Stores a logo in the printer's memory: its header, then its bitmap, which follows even a
    // header whose acknowledgement did not come (a printer that took the header takes the next
    // bytes as the bitmap, whatever they are). True when the printer took both.
    // False without sending anything for a size the printer cannot hold (width or rows above 255,
    // a bitmap of another size or larger than the logo memory). The bitmap goes frame by frame,
    // watched. One cancelled, or cut short by a printer that stopped taking it, is completed with
    // blank bytes, so that the printer leaves its bitmap and takes commands again, and is then
    // erased where the firmware can erase: the printer holds no half logo where it can help it.
    [[nodiscard]] bool StoreLogo(std::size_t widthBytes, std::size_t rows,
                                 std::span<const std::uint8_t> bitmap, const TransferWatch& watch = {});
    // Erases the stored logo; refused below firmware 208, false too when the printer did not take it.
    [[nodiscard]] bool LoadLogoFile();

    // --- Read access for the pages ----------------------------------------------------------
    Family PrinterFamily() const { return static_cast<Family>(familyWord_ & 0x07); }
    // What the printer's family has and does: every decision on the family reads it here.
    const FamilyTraits& Traits() const { return TraitsOf(PrinterFamily()); }
    bool Connected() const { return connected_; }
    bool LinkProtocolOn() const { return link_.LinkProtocolOn(); }
    std::string PrinterName() const;
    std::uint16_t FirmwareVersion() const { return firmwareVersion_; }
    std::uint32_t FeatureBits() const { return featureBits_; }
    bool HasFeature(Feature feature) const { return (featureBits_ >> static_cast<unsigned>(feature)) & 1u; }
    std::size_t LeftoverCount() const { return link_.LeftoverCount(); }
    ConnectError LastConnectError() const { return lastConnectError_; }
    PortError LastPortError() const { return link_.Port().LastError(); }

private:
    bool OpenForHandshake(std::uint8_t family, std::string_view portName, std::uint32_t speed);
    bool IdentifyingHandshake();
    void CloseAfterFailedHandshake();
    void SwitchProtocolBack();
    bool HandshakeRT21();
    bool HandshakeRT37();
    bool HandshakeMVT26();
    bool HandshakeKVD();
    bool ProbeForLink(const std::uint8_t* probe, std::size_t length);
    bool Identify(std::uint32_t timeoutMs);
    bool Fail(ConnectError error);
    ConnectError ConnectErrorOf(StepFailure failure) const;
    // The link's own steps, under the names the command groups use.
    bool Note(StepFailure failure) { return link_.Note(failure); }
    bool Received(int got, std::size_t wanted) { return link_.Received(got, wanted); }
    std::uint32_t Wire(std::size_t bytes) const { return link_.Wire(bytes); }
    [[nodiscard]] bool SendNamed(const SendName& name, SecretSpan secret, const std::uint8_t* data,
                                 std::size_t length, std::uint32_t timeoutMs) {
        return link_.SendNamed(name, secret, data, length, timeoutMs);
    }
    int ReceiveBatteryReply(std::uint8_t* reply, std::size_t size);
    bool ReceiveSettingsBlock(char digit, std::string& block);

    // Logo and paper (LogoPaper.cpp).
    std::size_t SendBitmap(std::span<const std::uint8_t> bitmap, const TransferWatch& watch);
    bool CompleteBitmap(std::size_t taken, std::size_t total, const TransferWatch& watch);
    // The bitmap on its way, for the port's stop check to tell a cancel that comes while a frame
    // crosses a slow line at once, not when the frame is through.
    struct BitmapInFlight {
        const TransferWatch* watch = nullptr;
        std::size_t taken = 0;
        std::size_t total = 0;
        bool finishingTold = false;
    };
    bool BitmapCancelled(BitmapInFlight& bitmap);
    // What the port's waits ask: the caller's stop check, and a cancel of the bitmap in flight.
    bool PortStopAsked();

    // Card readers (CardReaders.cpp).
    std::size_t AwaitSwipe(const std::array<std::uint8_t, 3>& command, std::uint32_t attemptMs,
                           Millis overall, const CancelCheck& cancelled);
    std::size_t ReceiveSwipeReply(Millis deadline, const CancelCheck& cancelled);
    std::size_t ReceiveOperatorReply(std::size_t capacity, Millis deadline, std::uint32_t sliceMs,
                                     const CancelCheck& cancelled);
    bool ReleaseMagReader();
    std::uint8_t SmartCardChannel() const;
    std::size_t ReceiveReaderData(std::uint8_t channel, std::size_t announced, std::uint8_t* buffer,
                                  std::size_t size, Millis deadline);
    void DiscardOnChannel(std::uint8_t channel, std::size_t count, Millis deadline);
    // Barcodes (Barcodes.cpp).
    bool QueryScannerParameter(std::uint16_t parameter, std::uint8_t& value);
    std::optional<std::size_t> ReceiveScan();
    bool SendTwoDimensional(const std::uint8_t* prefix, std::size_t prefixLength, std::string_view data);
    // Whether the data (as GS k carries it) makes a barcode the head prints at the module width set.
    bool PrintsOnHead(std::uint8_t typeIndex, std::string_view payload) const;

    // Identification area.
    std::array<char, PrinterNameSize> printerName_{};
    std::uint16_t firmwareVersion_ = 0;
    std::uint32_t featureBits_ = 0;

    std::uint16_t familyWord_ = 0;
    bool connected_ = false;
    PrinterLink link_;
    std::array<std::uint8_t, WorkBufferSize> workBuffer_{};
    int connectFamily_ = 0;
    std::string portName_; // as the last connection was given it
    // The last handshake sent the RT-37 its protocol-on packet.
    bool protocolSwitchedOn_ = false;
    std::function<bool()> stopCheck_;
    std::function<bool()> cancelCheck_;
    BitmapInFlight bitmapInFlight_;
    ConnectError lastConnectError_ = ConnectError::None;
    StepFailure resetFailure_ = StepFailure::None;
};

} // namespace quillset
