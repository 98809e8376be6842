#pragma once

// The least time of what quillset-cli identify and info, and Get Information in the window, do
// with each printer: the pauses the printers' protocol prescribes, the waits that must run out
// because no answer is due, and the bytes that must cross the line one after the other, written
// out by hand, exchange by exchange, from the protocol and from what each simulated model holds.
// Nothing here is computed by the driver or read from the simulator's replies: a driver that
// waits longer, or a printer that answers otherwise, can move the measured time but never its
// floor; the benchmark checks that the printer showed what the table expects of it.
//
// Every exchange's bytes go out, then its bytes come back, then its wait runs, and the next
// exchange begins: a command is written whole before its reply is read, and the printer answers
// only what it was asked. The printer's own time to answer is taken as nothing.
//
// With the link protocol, a command of n bytes goes out in a data frame of a 4-byte header and the
// n bytes, answered by a 4-byte acknowledgement; its reply is asked for with a 4-byte poll and
// comes back as a 4-byte header announcing it, then its bytes. A reply that is not due costs the
// receive's deadline; the polls made meanwhile cross within it.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace quillset::bench {

using namespace std::string_view_literals;

struct Exchange {
    std::string_view what;
    std::size_t out = 0; // bytes to the printer
    std::size_t in = 0;  // bytes from the printer
    int waitMs = 0;      // a pause, or a deadline that must run out, after the bytes
};

namespace schedule {

constexpr std::size_t Header = 4;
// A reply that is not due: the receive's deadline runs out. Every command's reply is awaited for
// 1000 ms; the link probes' for 100 ms.
constexpr int CommandDeadlineMs = 1000;
constexpr int ProbeDeadlineMs = 100;
constexpr std::size_t Unanswered = 0;

constexpr Exchange Pause(std::string_view what, int ms) {
    return {what, 0, 0, ms};
}

// Sent as it stands, with the reply read back as it stands.
constexpr Exchange Plain(std::string_view what, std::string_view command, std::size_t reply = 0) {
    return {what, command.size(), reply, 0};
}
constexpr Exchange Plain(std::string_view what, std::string_view command, std::string_view reply) {
    return Plain(what, command, reply.size());
}
constexpr Exchange PlainUnanswered(std::string_view what, std::string_view command, int deadlineMs) {
    return {what, command.size(), 0, deadlineMs};
}

// In a data frame on a channel, acknowledged; a reply is polled for.
constexpr Exchange Framed(std::string_view what, std::string_view command, std::size_t reply = 0) {
    const bool asked = reply > 0;
    return {what, Header + command.size() + (asked ? Header : 0), Header + (asked ? Header + reply : 0), 0};
}
constexpr Exchange Framed(std::string_view what, std::string_view command, std::string_view reply) {
    return Framed(what, command, reply.size());
}
constexpr Exchange FramedUnanswered(std::string_view what, std::string_view command) {
    return {what, Header + command.size(), Header, CommandDeadlineMs};
}
// A data frame that nothing answers: the packet that switches the link protocol off.
constexpr Exchange FramedUnacknowledged(std::string_view what, std::string_view command) {
    return {what, Header + command.size(), 0, 0};
}
// A header alone, answered by a header: a channel opened or closed.
constexpr Exchange ChannelHeader(std::string_view what) {
    return {what, Header, Header, 0};
}

// --- Every handshake ------------------------------------------------------------------------
// The handshake begins with a pause of 100 ms and a drain. A drain reads the port a byte at a time
// until a read finds nothing; a read that finds nothing lasts the port's total read timeout for
// one byte, 100 ms + 1 ms a byte. The port read pauses 50 ms after a read that got fewer bytes
// than asked; the first drain's pause stays, as a byte sent into a line that is still coming up
// is lost.
constexpr int SettlePauseMs = 100;
constexpr int DrainMs = 100 + 1;
constexpr int LineSettleMs = 50;
constexpr Exchange Drain = Pause("drain: a read that finds nothing", DrainMs);
constexpr std::array HandshakeStart{
    Pause("the handshake's settle pause", SettlePauseMs),
    Drain,
    Pause("the first drain's pause after its short read", LineSettleMs),
};

// Every connection ends its handshake with ESC @ and then sends its print state: the 28-byte text
// state and the 12-byte barcode state.
constexpr auto Initialize = "\x1b@"sv;
constexpr std::size_t TextState = 28;
constexpr std::size_t BarcodeState = 12;
constexpr std::size_t IdentificationBlock = 32;
constexpr auto Identify = "\x1bZ"sv;

// --- RT-21: a wake-up pair, a pause of TimeBase / 10 (100 ms), a drain, then ESC Z unframed.
constexpr std::array RT21Connect{
    HandshakeStart[0],
    HandshakeStart[1],
    HandshakeStart[2],
    Plain("wake-up pair 00 00", "\0\0"sv),
    Pause("the wake-up pause, TimeBase / 10", 100),
    Drain,
    Plain("ESC Z: the identification block", Identify, IdentificationBlock),
    Plain("ESC @", Initialize),
    Exchange{"the text state", TextState, 0, 0},
    Exchange{"the barcode state", BarcodeState, 0, 0},
};

// --- RT-37, on a line where the link protocol is off (as the printer starts): four one-byte
// probes, each unanswered within its 100 ms, then the switching packet unframed, a drain, and the
// link protocol from ESC Z on.
constexpr auto Probe37 = "\0"sv;
constexpr std::array RT37Connect{
    HandshakeStart[0],
    HandshakeStart[1],
    HandshakeStart[2],
    PlainUnanswered("link probe 00, unanswered", Probe37, ProbeDeadlineMs),
    PlainUnanswered("link probe 00, unanswered", Probe37, ProbeDeadlineMs),
    PlainUnanswered("link probe 00, unanswered", Probe37, ProbeDeadlineMs),
    PlainUnanswered("link probe 00, unanswered", Probe37, ProbeDeadlineMs),
    Plain("the protocol-on packet", "\x16\x4e\xaa\x81\xbc\x40"sv),
    Drain,
    Framed("ESC Z: the identification block", Identify, IdentificationBlock),
    Framed("ESC @", Initialize),
    Exchange{"the text state", Header + TextState, Header, 0},
    Exchange{"the barcode state", Header + BarcodeState, Header, 0},
};
// The RT-37 leaves the link protocol with a packet in a data frame that is not acknowledged.
constexpr std::array RT37Disconnect{
    FramedUnacknowledged("the protocol-off packet", "\x16\x4e\xaa\x81\xbc\x44"sv),
};

// --- MVT-26: a second drain, then ESC Z unframed.
constexpr std::array MVT26Connect{
    HandshakeStart[0],
    HandshakeStart[1],
    HandshakeStart[2],
    Drain,
    Plain("ESC Z: the identification block", Identify, IdentificationBlock),
    Plain("ESC @", Initialize),
    Exchange{"the text state", TextState, 0, 0},
    Exchange{"the barcode state", BarcodeState, 0, 0},
};

// --- KVD family, a printer that answers its first four-byte probe (any four bytes): a drain,
// then the link protocol from ESC Z on.
constexpr std::array KvdConnect{
    HandshakeStart[0],
    HandshakeStart[1],
    HandshakeStart[2],
    Plain("link probe 00 00 00 00, answered", "\0\0\0\0"sv, Header),
    Drain,
    Framed("ESC Z: the identification block", Identify, IdentificationBlock),
    Framed("ESC @", Initialize),
    Exchange{"the text state", Header + TextState, Header, 0},
    Exchange{"the barcode state", Header + BarcodeState, Header, 0},
};

// --- The readings -----------------------------------------------------------------------------
// ESC ` answers two bytes, the voltage and the temperature; the battery reading pauses 100 ms
// after its reply (a tenth of the driver's base timeout), the temperature does not.
constexpr auto Battery = "\x1b`"sv;
constexpr std::size_t BatteryReply = 2;
constexpr int VoltagePauseMs = 100;
constexpr auto Clock = "\x1d"
                       "C"sv;
constexpr auto ClockReply = "24 06 14 05 09 30 00\0"sv;
constexpr auto Serial = "\x1bN"sv;
constexpr auto LanBlock = "\x1bs4"sv;
constexpr auto VoltagePause = Pause("the battery reading's pause", VoltagePauseMs);

// The universal reader behind channel 16: the channel opened, its information request in a data
// frame, the reader's answer (its 4-byte header and its text) polled for in one packet, and the
// channel closed.
constexpr auto ReaderRequest = "\x01\x00\x00\x00"sv;
constexpr auto ReaderAnswer = "\x01\x00\x00\x21"
                              "Universal Reader 2.10;ISO14443A\r\n"sv;
constexpr std::array<Exchange, 3> Reader(Exchange request) {
    return {ChannelHeader("open channel 16"), request, ChannelHeader("close channel 16")};
}
constexpr auto ReaderReadings = Reader(Framed("the reader's information", ReaderRequest, ReaderAnswer));

// The printers without a clock, registers or settings blocks read the battery twice, the serial
// number (ESC N, up to its NUL) and the LAN block, which a printer without a LAN module does not
// send.
constexpr std::array RT21Readings{
    Plain("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Plain("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Plain("ESC N: the serial number", Serial, "TRV210042RT01\0"sv),
    PlainUnanswered("ESC s 4: the LAN block, not sent", LanBlock, CommandDeadlineMs),
};
constexpr std::array MVT26Readings{
    Plain("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Plain("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Plain("ESC N: the serial number", Serial, "TRV260042MV03\0"sv),
    PlainUnanswered("ESC s 4: the LAN block, not sent", LanBlock, CommandDeadlineMs),
};

// The RT-37 with firmware 130 is asked for every register: GS ) and the number in digits and a
// NUL, answered by the number, a blank, the value and a NUL.
constexpr std::array RT37Readings{
    Framed("GS C: the clock", Clock, ClockReply),
    Framed("GS ) 6: register 6", "\x1d)6\0"sv, "6 3\0"sv),
    Framed("GS ) 0: register 0", "\x1d)0\0"sv, "0 1\0"sv),
    Framed("GS ) 1: register 1", "\x1d)1\0"sv, "1 0\0"sv),
    Framed("GS ) 2: register 2", "\x1d)2\0"sv, "2 0\0"sv),
    Framed("GS ) 3: register 3", "\x1d)3\0"sv, "3 0\0"sv),
    Framed("GS ) 4: register 4", "\x1d)4\0"sv, "4 1\0"sv),
    Framed("GS ) 5: register 5", "\x1d)5\0"sv, "5 1\0"sv),
    Framed("GS ) 16: register 16", "\x1d)16\0"sv, "16 9\0"sv),
    Framed("GS ) 17: register 17", "\x1d)17\0"sv, "17 0\0"sv),
    Framed("GS ) 99: register 99", "\x1d)99\0"sv, "99 0\0"sv),
    Framed("GS ) 30: register 30", "\x1d)30\0"sv, "30 0\0"sv),
    Framed("GS ) 31: register 31", "\x1d)31\0"sv, "31 30\0"sv),
    Framed("GS ) 32: register 32", "\x1d)32\0"sv, "32 1\0"sv),
    Framed("GS ) 33: register 33", "\x1d)33\0"sv, "33 44\0"sv),
    Framed("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC N: the serial number", Serial, "TRV370042RT02\0"sv),
    ReaderReadings[0],
    ReaderReadings[1],
    ReaderReadings[2],
    FramedUnanswered("ESC s 4: the LAN block, not sent", LanBlock),
};

// The KVD family with firmware 215 is asked for the general block ESC s 1 (comma-separated
// fields), the Bluetooth block ESC s 5 and the WiFi block ESC s 6 (an identifier byte before each
// field), then the LAN block; each block ends with a NUL, and a module the printer lacks sends
// none. The clock only on the models that have one.
constexpr auto GeneralBlock = "\x1bs1"sv;
constexpr auto BluetoothBlock = "\x1bs5"sv;
constexpr auto WifiBlock = "\x1bs6"sv;
constexpr auto GeneralReply = "0,0,0,0,0,3,0,10\0"sv;
constexpr auto WifiReply = "\x01"
                           "C0A80014"
                           "\x02"
                           "FFFFFF00"
                           "\x03"
                           "D"
                           "\x04"
                           "2710"
                           "\x05"
                           "0"
                           "\x06"
                           "1"
                           "\x07"
                           "QUILLSET"
                           "\x08"
                           "0"
                           "\x09"
                           "0"
                           "\x0a"
                           "1"
                           "\x0b"
                           "\0"sv;
constexpr auto LanReply = "\x01"
                          "C0A8000A"
                          "\x02"
                          "FFFFFF00"
                          "\x03"
                          "C0A80001"
                          "\x04"
                          "2710"
                          "\x05"
                          "00:1B:2C:3D:4E:5F"
                          "\0"sv;

constexpr std::array KVD630Readings{
    Framed("GS C: the clock", Clock, ClockReply),
    Framed("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC N: the serial number", Serial, "TRV630042KV04\0"sv),
    ReaderReadings[0],
    ReaderReadings[1],
    ReaderReadings[2],
    Framed("ESC s 1: the general block", GeneralBlock, GeneralReply),
    Framed("ESC s 5: the Bluetooth block", BluetoothBlock,
           "\x01"
           "1"
           "\x02"
           "1234"
           "\x03"
           "KVD-630\0"sv),
    FramedUnanswered("ESC s 6: the WiFi block, not sent", WifiBlock),
    FramedUnanswered("ESC s 4: the LAN block, not sent", LanBlock),
};
constexpr std::array KVD730Readings{
    Framed("GS C: the clock", Clock, ClockReply),
    Framed("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC N: the serial number", Serial, "TRV730042KV05\0"sv),
    ReaderReadings[0],
    ReaderReadings[1],
    ReaderReadings[2],
    Framed("ESC s 1: the general block", GeneralBlock, GeneralReply),
    Framed("ESC s 5: the Bluetooth block", BluetoothBlock,
           "\x01"
           "1"
           "\x02"
           "1234"
           "\x03"
           "KVD-730\0"sv),
    Framed("ESC s 6: the WiFi block", WifiBlock, WifiReply),
    FramedUnanswered("ESC s 4: the LAN block, not sent", LanBlock),
};
constexpr std::array RT48Readings{
    Framed("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC N: the serial number", Serial, "TRV480042RT06\0"sv),
    ReaderReadings[0],
    ReaderReadings[1],
    ReaderReadings[2],
    Framed("ESC s 1: the general block", GeneralBlock, GeneralReply),
    Framed("ESC s 5: the Bluetooth block", BluetoothBlock,
           "\x01"
           "1"
           "\x02"
           "1234"
           "\x03"
           "RT-48\0"sv),
    FramedUnanswered("ESC s 6: the WiFi block, not sent", WifiBlock),
    FramedUnanswered("ESC s 4: the LAN block, not sent", LanBlock),
};
// The ZR-4400 sends its general block without field 0.
constexpr std::array ZR4400Readings{
    Framed("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC N: the serial number", Serial, "TRV440042ZR07\0"sv),
    ReaderReadings[0],
    ReaderReadings[1],
    ReaderReadings[2],
    Framed("ESC s 1: the general block", GeneralBlock, "0,0,0,0,3,0,10\0"sv),
    Framed("ESC s 5: the Bluetooth block", BluetoothBlock,
           "\x01"
           "1"
           "\x02"
           "1234"
           "\x03"
           "ZR-4400\0"sv),
    FramedUnanswered("ESC s 6: the WiFi block, not sent", WifiBlock),
    FramedUnanswered("ESC s 4: the LAN block, not sent", LanBlock),
};
constexpr std::array SQT90Readings{
    Framed("GS C: the clock", Clock, ClockReply),
    Framed("ESC `: the battery", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC `: the battery charge", Battery, BatteryReply),
    VoltagePause,
    Framed("ESC N: the serial number", Serial, "TRV900042SQ08\0"sv),
    ReaderReadings[0],
    ReaderReadings[1],
    ReaderReadings[2],
    Framed("ESC s 1: the general block", GeneralBlock, GeneralReply),
    FramedUnanswered("ESC s 5: the Bluetooth block, not sent", BluetoothBlock),
    FramedUnanswered("ESC s 6: the WiFi block, not sent", WifiBlock),
    Framed("ESC s 4: the LAN block", LanBlock, LanReply),
};

// info reads the temperature last, with the battery's command and without its pause.
constexpr std::array PlainTemperature{Plain("ESC `: the temperature", Battery, BatteryReply)};
constexpr std::array FramedTemperature{Framed("ESC `: the temperature", Battery, BatteryReply)};

} // namespace schedule

// One model as the benchmark's simulated printer is: quillset-sim's name for it, the family it
// is connected as, its exchanges, and what info and the window must show of it, so that a printer
// that answered otherwise than the table says is seen.
struct ModelFloor {
    std::string_view model;
    int family = 0;
    std::span<const Exchange> connect;        // the handshake and the print state
    std::span<const Exchange> readings;       // what Get Information reads
    std::span<const Exchange> infoExtra;      // what info reads besides
    std::span<const Exchange> disconnect;     // what the end sends
    std::string_view name;                    // the Name line: name, firmware, serial, reader
    std::span<const std::string_view> shown;  // lines info shows
    std::span<const std::string_view> absent; // headings of the blocks the printer does not send
};

namespace schedule {

constexpr std::array<std::string_view, 0> Nothing{};
constexpr std::array<Exchange, 0> NoExchanges{};
constexpr std::array NoBlocks{"Bluetooth Settings:"sv, "WiFi Settings:"sv, "LAN Settings:"sv};
constexpr std::array RT21Shown{"Battery: 6.6V, 90% remains"sv};
constexpr std::array MVT26Shown{"Battery: 7.0V"sv};
constexpr std::array RT37Shown{
    "Battery: 7.4V, 50% remains"sv,      "Real-time clock: 2024/06/14 09:30:00"sv,
    "  [x] Barcode Scanner Detected"sv,  "  [x] Serial Port Autoactive in PROTOCOL Mode (RT37)"sv,
    "  Barcode Type: Intermec Engine"sv, "  Predefined: Default"sv,
    "  AutOff Time (sec): 30"sv,         "  AutOff USB (sec): 300"sv};
constexpr std::array KvdBluetoothShown{"Battery: 7.8V"sv, "  AutOff Time (min): 10"sv,
                                       "Bluetooth Settings:"sv};
constexpr std::array KvdClockBluetoothShown{"Battery: 7.8V"sv, "Real-time clock: 2024/06/14 09:30:00"sv,
                                            "  AutOff Time (min): 10"sv, "Bluetooth Settings:"sv};
constexpr std::array KVD730Shown{"Battery: 7.8V"sv, "Real-time clock: 2024/06/14 09:30:00"sv,
                                 "  AutOff Time (min): 10"sv, "  Device Name: KVD-730"sv,
                                 "  Network SSID: QUILLSET"sv};
constexpr std::array SQT90Shown{"Battery: 7.8V"sv, "Real-time clock: 2024/06/14 09:30:00"sv,
                                "  AutOff Time (min): 10"sv, "  MAC Address: 00:1B:2C:3D:4E:5F"sv};
constexpr std::array WifiLan{"WiFi Settings:"sv, "LAN Settings:"sv};
constexpr std::array Lan{"LAN Settings:"sv};
constexpr std::array BluetoothWifi{"Bluetooth Settings:"sv, "WiFi Settings:"sv};

} // namespace schedule

constexpr std::array<ModelFloor, 8> ModelFloors{{
    {"rt21", 0, schedule::RT21Connect, schedule::RT21Readings, schedule::PlainTemperature,
     schedule::NoExchanges, "Pocket Print RT21 ver 210 Serial: TRV-210042-RT-01", schedule::RT21Shown,
     schedule::NoBlocks},
    {"rt37", 1, schedule::RT37Connect, schedule::RT37Readings, schedule::FramedTemperature,
     schedule::RT37Disconnect, "RT37 Mobile ver 130 Serial: TRV-370042-RT-02 UR: Universal Reader 2.10",
     schedule::RT37Shown, schedule::NoBlocks},
    {"mvt26", 2, schedule::MVT26Connect, schedule::MVT26Readings, schedule::PlainTemperature,
     schedule::NoExchanges, "MVT-26 ver 150 Serial: TRV-260042-MV-03", schedule::MVT26Shown,
     schedule::NoBlocks},
    {"kvd630", 3, schedule::KvdConnect, schedule::KVD630Readings, schedule::FramedTemperature,
     schedule::NoExchanges, "KVD-630 ver 215 Serial: TRV-630042-KV-04 UR: Universal Reader 2.10",
     schedule::KvdClockBluetoothShown, schedule::WifiLan},
    {"kvd730", 3, schedule::KvdConnect, schedule::KVD730Readings, schedule::FramedTemperature,
     schedule::NoExchanges, "KVD-730 ver 215 Serial: TRV-730042-KV-05 UR: Universal Reader 2.10",
     schedule::KVD730Shown, schedule::Lan},
    {"rt48", 3, schedule::KvdConnect, schedule::RT48Readings, schedule::FramedTemperature,
     schedule::NoExchanges, "RT-48 ver 215 Serial: TRV-480042-RT-06 UR: Universal Reader 2.10",
     schedule::KvdBluetoothShown, schedule::WifiLan},
    {"zr4400", 3, schedule::KvdConnect, schedule::ZR4400Readings, schedule::FramedTemperature,
     schedule::NoExchanges, "ZR-4400 ver 215 Serial: TRV-440042-ZR-07 UR: Universal Reader 2.10",
     schedule::KvdBluetoothShown, schedule::WifiLan},
    {"sqt90", 3, schedule::KvdConnect, schedule::SQT90Readings, schedule::FramedTemperature,
     schedule::NoExchanges, "SQT-90 ver 215 Serial: TRV-900042-SQ-08 UR: Universal Reader 2.10",
     schedule::SQT90Shown, schedule::BluetoothWifi},
}};

} // namespace quillset::bench
