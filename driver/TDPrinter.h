#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/LinkProtocol.h"
#include "link/Tserial.h"

namespace quillset {

// The index of the window's Printer list; it selects the handshake and the link protocol.
enum PrinterFamilyIndex : std::uint8_t {
    FamilyRT21 = 0,
    FamilyRT37 = 1,
    FamilyMVT26 = 2,
    FamilyKVD = 3,
};
constexpr std::uint8_t FamilyCount = 4;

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
    PortFailed,     // see LastPortError()
    NoAnswer,       // no or short identification reply
    WrongModel,     // the RT-21 identity check failed
    SendFailed,     // a handshake command could not be sent
};

std::string ConnectErrorText(ConnectError error);

constexpr std::size_t IdentificationSize = 32;
constexpr std::size_t PrinterNameSize = 24;
constexpr std::size_t PrinterNameChars = 22;
constexpr std::size_t WorkBufferSize = 1604;
constexpr std::uint32_t CommandTimeoutMs = 1000;

// The driver for one printer: its port, the link-protocol state, the identification of the
// connected printer and the print state that text and barcode commands keep in step with it.
// Member definitions live in one file per command group.
class TDPrinter {
public:
    TDPrinter();
    ~TDPrinter();
    TDPrinter(const TDPrinter&) = delete;
    TDPrinter& operator=(const TDPrinter&) = delete;

    // Print state kept in step with the printer.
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
    // Result code of the last barcode-scanner parameter query.
    std::int16_t LastResult = 0;
    // Timing scale of the handshake and reader waits.
    std::uint32_t TimeBase = 1000;
    // Scratch space in which the text, card and barcode commands build commands and replies.
    std::array<std::uint8_t, WorkBufferSize> WorkBuffer{};

    // --- Link primitives -------------------------------------------------------------------
    // True only when every byte went out (a vanished port must not look like a working one).
    bool WritePort(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    int ReadPort(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    int ReadPortUntilByte(std::uint8_t* buffer, std::size_t maxLength, std::uint32_t timeoutMs,
                          std::uint8_t terminator);
    bool SendOnChannel(std::uint8_t channel, const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs);
    int ReceiveOnChannel(std::uint8_t channel, std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs);
    int ReceiveUntilByte(std::uint8_t channel, std::uint8_t* buffer, std::size_t maxLength,
                         std::uint32_t timeoutMs, std::uint8_t terminator);
    bool OpenChannel(std::uint8_t channel);
    bool CloseChannel(std::uint8_t channel);
    void DrainInput();

    // Channel 1, the printer itself.
    bool Send(const std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs = CommandTimeoutMs) {
        return SendOnChannel(ChannelPrinter, data, length, timeoutMs);
    }
    template <std::size_t N>
    bool Send(const std::array<std::uint8_t, N>& command, std::uint32_t timeoutMs = CommandTimeoutMs) {
        return Send(command.data(), N, timeoutMs);
    }
    int Receive(std::uint8_t* buffer, std::size_t length, std::uint32_t timeoutMs = CommandTimeoutMs) {
        return ReceiveOnChannel(ChannelPrinter, buffer, length, timeoutMs);
    }

    // --- Connection -------------------------------------------------------------------------
    bool SetPrinterFamily(std::uint8_t family);
    bool Connect(std::uint8_t family, std::string_view portName, std::uint32_t speed);
    void Disconnect();
    void PowerOff(bool sendCommand);
    bool Handshake();
    void DecodeIdentification(const std::uint8_t* block);
    bool ResetPrintState(std::uint8_t groups);
    bool SendTextState();
    bool SendBarcodeState();
    bool FeedDotLines(std::uint8_t dotLines);
    bool FeedAfterPrint();

    // --- Read access for the pages ----------------------------------------------------------
    std::uint8_t PrinterFamily() const { return static_cast<std::uint8_t>(familyWord_ & 0x07); }
    bool Connected() const { return connected_; }
    bool LinkProtocolOn() const { return linkProtocolOn_; }
    std::string PrinterName() const;
    std::uint16_t FirmwareVersion() const { return firmwareVersion_; }
    std::uint32_t FeatureBits() const { return featureBits_; }
    bool HasFeature(Feature feature) const { return (featureBits_ >> static_cast<unsigned>(feature)) & 1u; }
    std::size_t LeftoverCount() const { return leftoverCount_; }
    ConnectError LastConnectError() const { return lastConnectError_; }
    PortError LastPortError() const { return port_.LastError(); }

private:
    bool HandshakeRT21();
    bool HandshakeRT37();
    bool HandshakeMVT26();
    bool HandshakeKVD();
    bool ProbeForLink(const std::uint8_t* probe, std::size_t length);
    bool Identify(std::uint32_t timeoutMs);
    bool Fail(ConnectError error);

    bool WriteFrame(const ChannelHeader& header, const std::uint8_t* data, std::size_t length);
    bool ExchangeHeader(const ChannelHeader& header, ChannelHeader& reply);
    bool PollChannel(std::uint8_t channel, std::size_t& packetLength);
    bool ReadPacketIntoLeftover(std::size_t packetLength, Millis deadline);
    bool ReadPacketInto(std::uint8_t* buffer, std::size_t room, std::size_t packetLength, Millis deadline,
                        std::size_t& kept, bool& terminatorSeen, std::uint8_t terminator);
    std::size_t TakeLeftover(std::uint8_t* buffer, std::size_t length);
    bool DiscardBytes(std::size_t count, Millis deadline, bool* terminatorSeen, std::uint8_t terminator);

    // Identification area.
    std::array<char, PrinterNameSize> printerName_{};
    std::uint16_t firmwareVersion_ = 0;
    std::uint32_t featureBits_ = 0;

    std::uint16_t familyWord_ = 0;
    bool connected_ = false;
    bool linkProtocolOn_ = false;
    // Bytes of the last received packet that the reader did not ask for; shared by all channels.
    std::array<std::uint8_t, LeftoverCapacity> receiveLeftover_{};
    std::uint16_t leftoverCount_ = 0;
    Tserial port_;
    int connectFamily_ = 0;
    ConnectError lastConnectError_ = ConnectError::None;
};

} // namespace quillset
