#pragma once

#include "driver/EscPos.h"
#include "link/LinkProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillset {

// --- Information commands --------------------------------------------------------------------

constexpr std::array<std::uint8_t, 2> ReadBatteryCommand{ESC, '`'}; // voltage and temperature
constexpr std::array<std::uint8_t, 2> ReadShortSerialCommand{ESC, 'n'};
constexpr std::array<std::uint8_t, 2> ReadSerialCommand{ESC, 'N'};
constexpr std::array<std::uint8_t, 2> ReadClockCommand{GS, 'C'};
constexpr std::array<std::uint8_t, 2> SetClockPrefix{GS, 'c'};
constexpr std::array<std::uint8_t, 2> RegisterPrefix{GS, ')'};
constexpr std::array<std::uint8_t, 2> SettingsBlockPrefix{ESC, 's'};

// The printer adds this to the voltage and temperature bytes so that they stay printable.
constexpr std::uint8_t ReadingOffset = 32;
constexpr std::size_t BatteryReplySize = 2;
constexpr std::size_t ShortSerialSize = 8;
constexpr std::size_t SerialReplyMax = 30;
constexpr std::size_t SerialChars = 29;
constexpr std::size_t RegisterReplyMax = 10;
constexpr std::size_t SettingsBlockMax = 100;

// "YY MM DD WW hh mm ss" and a NUL; the seven fields start three characters apart.
constexpr std::size_t ClockReplySize = 21;
constexpr std::size_t ClockFieldCount = 7;
constexpr std::size_t ClockFieldStride = 3;
constexpr std::size_t ClockTextSize = ClockFieldStride * (ClockFieldCount - 1) + 2;
constexpr std::string_view UnsetClockText = "00 00 00 00 00 00 00";
constexpr int ClockBaseYear = 2000;

// The status request is a bare link header; its payload is never longer than this.
constexpr ChannelHeader LinkStatusRequest = MakeHeader(ChannelPrinter, LinkRequest::Status);
constexpr std::size_t LinkStatusPayloadMax = 8;
constexpr std::size_t LinkStatusPayloadFields = 5;
constexpr std::uint8_t LinkStatusRefused = 0x01;
constexpr std::uint8_t LinkStatusBit2 = 0x04;

// Firmware versions from which a family offers a command.
constexpr std::uint16_t RT21ShortSerialFirmware = 208;
constexpr std::uint16_t SerialFirmware = 140;
constexpr std::uint16_t KvdClockFirmware = 112;
constexpr std::uint16_t KvdGeneralBlockFirmware = 141;
constexpr std::uint16_t KvdBluetoothFirmware = 154;
constexpr std::uint16_t KvdWifiFirmware = 167;
constexpr std::uint16_t RT37AutoOffFirmware = 126;
constexpr std::uint16_t RT37ScannerFirmware = 128;

// --- ReadInfo --------------------------------------------------------------------------------

enum InfoSelector : int {
    InfoConnected = 0,
    InfoVoltage = 1,
    InfoBatteryPercent = 2,
    InfoCelsius = 3,
    InfoFahrenheit = 4,
    InfoLinkStatus = 5,
    InfoFirmware = 6,
    InfoFamily = 7,
    InfoReserved8 = 8,
    InfoReserved9 = 9,
};
constexpr int InfoNotConnected = -2;
constexpr int InfoUnknown = -1;

// Voltage thresholds in tenths of a volt; entry i stands for a charge of 10 x (i + 1) percent.
using BatteryTable = std::array<std::uint8_t, 10>;
constexpr BatteryTable RT21Battery{57, 59, 62, 62, 63, 64, 64, 64, 66, 68};
constexpr BatteryTable RT37Battery{65, 70, 73, 74, 74, 75, 75, 79, 82, 84};

// --- RT-37 registers -------------------------------------------------------------------------

enum RT37Register : int {
    RegisterSound = 0,
    RegisterBitImage = 1, // read only
    RegisterFont = 2,     // read only
    RegisterRawAutoactive = 3,
    RegisterProtocolAutoactive = 4,
    RegisterBarcodeEngine = 5,
    RegisterScanner = 6, // read only
    RegisterUsbA = 16,
    RegisterUsbB = 17,
    RegisterAutoOffHigh = 30,
    RegisterAutoOffLow = 31,
    RegisterUsbAutoOffHigh = 32,
    RegisterUsbAutoOffLow = 33,
    RegisterProfile = 99,
};
constexpr std::array<int, 3> ReadOnlyRegisters{RegisterBitImage, RegisterFont, RegisterScanner};

struct BarcodeEngine {
    int code;
    std::string_view name;
};
constexpr std::array<BarcodeEngine, 4> BarcodeEngines{{
    {0, "Symbol Engines"},
    {1, "Intermec Engine"},
    {17, "Universal Reader"},
    {32, "GPS Module"},
}};

// The predefined profiles of the RT-37, by the index register 99 keeps.
constexpr std::array<std::string_view, 6> RT37ProfileNames{"Default",      "Serial Only", "Palm Z22",
                                                           "HP Ipaq 24xx", "RT-21 Emul",  "FlPassive 9"};
// Below the auto-off firmware the times are fixed at these.
constexpr int RT37FixedAutoOffSeconds = 30;
constexpr int RT37FixedUsbAutoOffSeconds = 300;

// --- Settings --------------------------------------------------------------------------------

// The serial speeds by list index, shared by the main window and both setup pages.
constexpr std::array<std::uint32_t, 8> SerialSpeeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The byte ESC S sends for each list index. The RT-37 has no code of its own for 38400 and
// takes the one of 19200.
constexpr std::array<std::uint8_t, 8> KvdSpeedCodes{0, 1, 2, 3, 4, 7, 5, 6};
constexpr std::array<std::uint8_t, 8> RT37SpeedCodes{0, 1, 2, 3, 4, 4, 5, 6};

constexpr std::array<std::string_view, 6> RT37DensityNames{"70%", "80%", "90%", "100%", "120%", "150%"};
constexpr std::array<std::string_view, 7> KvdDensityNames{"60%",  "75%",  "90%", "100%",
                                                          "120%", "140%", "160%"};
constexpr std::uint8_t DensityAfterConnect = 3;

constexpr std::array<std::string_view, 20> KvdCodePageNames{
    "English (437)",  "Latin 1 (850)", "Portuguese (860)", "Lithuanian",      "East EU (852)",
    "Polish",         "Turkish (857)", "Baltic (775)",     "Bulgarian (856)", "Russian (866)",
    "Latvian",        "Greek (737)",   "Hebrew (862)",     "Western (1252)",  "Ce (1250)",
    "Turkish (1254)", "Baltic (1257)", "Cyrillic (1251)",  "Greek (1253)",    "Hebrew (1255)"};
constexpr std::array<std::string_view, 14> KvdCountryNames{
    "U.S.A.",  "France", "Germany", "U.K.",       "Denmark I", "Sweden",        "Italy",
    "Spain I", "Japan",  "Norway",  "Denmark II", "Spain II",  "Latin America", "Korea"};
constexpr std::array<std::string_view, 4> KvdPrintSpeedNames{"60 mm/s (2.4 inch/s)", "50 mm/s (2.0 inch/s)",
                                                             "37 mm/s (1.5 inch/s)", "25 mm/s (1.0 inch/s)"};
constexpr std::uint8_t KvdMaxAutoOffMinutes = 60;

// The second byte of the one-parameter settings commands: ESC code n.
constexpr std::uint8_t DensityCode = 'Y';
constexpr std::uint8_t LineSpacingCode = '3';
constexpr std::uint8_t AlignmentCode = 'a';
constexpr std::uint8_t AutoOffCode = 'x';
constexpr std::uint8_t CodePageCode = 'u';
constexpr std::uint8_t CountryCode = 'R';
constexpr std::uint8_t SetSpeedCode = 'S';
constexpr std::array<std::uint8_t, 2> StoreKvdSettingsCommand{ESC, '^'};
constexpr std::array<std::uint8_t, 3> StoreRT37SettingsCommand{ESC, '>', 0x00};
constexpr std::size_t SwitchCount = 10;
constexpr std::array<std::uint8_t, 2> UserTextPrefix{GS, 't'};
constexpr std::size_t UserTextMax = 255;
constexpr std::array<std::uint8_t, 2> ShortSelfTestCommand{ESC, 'T'};
constexpr std::array<std::uint8_t, 2> LongSelfTestCommand{ESC, '.'};
constexpr std::array<std::uint8_t, 2> CrLf{0x0D, 0x0A};

constexpr std::uint16_t MinLineSpacing = 1;
constexpr std::uint16_t MaxLineSpacing = 255;

// --- Settings blocks of the KVD family -------------------------------------------------------

constexpr char GeneralBlock = '1';
constexpr char LanBlock = '4';
constexpr char BluetoothBlock = '5';
constexpr char WifiBlock = '6';

// Fields of the general block, counted from 0 once the ZR-4400's missing field 0 is put back.
enum GeneralField : std::size_t {
    GeneralCountry = 3,
    GeneralCodePage = 4,
    GeneralDensity = 5,
    GeneralPrintSpeed = 6,
    GeneralAutoOff = 7,
};
constexpr std::string_view GeneralBlockWithoutField0 = "ZR-4400";

// Identifier bytes of the LAN, Bluetooth and WiFi fields, in both directions.
enum LanField : std::uint8_t { LanAddress = 1, LanMask = 2, LanGateway = 3, LanPort = 4, LanMac = 5 };
enum BluetoothField : std::uint8_t { BluetoothSavePairing = 1, BluetoothKey = 2, BluetoothName = 3 };
enum WifiField : std::uint8_t {
    WifiAddress = 1,
    WifiMask = 2,
    WifiDhcp = 3,
    WifiPort = 4,
    WifiMode = 5,
    WifiChannel = 6,
    WifiSsid = 7,
    WifiSecurityOn = 8,
    WifiSecurityType = 9,
    WifiKeyIndex = 10,
    WifiPassword = 11,
};
// A byte below this starts a field; a value runs to the next byte below ValueEnd.
constexpr std::uint8_t FieldIdentifierEnd = 0x20;
constexpr std::uint8_t FieldValueEnd = 0x0A;

constexpr std::array<std::string_view, 2> WifiModeNames{"BSS", "IBSS"};
constexpr std::array<std::string_view, 6> WifiSecurityNames{"No security", "WEP 64",   "WEP 128",
                                                            "WPA PSK",     "WPA2 PSK", "WPA Mixed Mode"};
constexpr int WifiMaxChannel = 12;
constexpr int WifiMaxKeyIndex = 4;

// --- Model tests by name ---------------------------------------------------------------------

constexpr std::array<std::string_view, 4> ClockModelNames{"RT37", "KVD-630", "KVD-730", "SQT-90"};
constexpr std::array<std::string_view, 1> RT37SetupNames{"RT37"};
constexpr std::array<std::string_view, 5> KvdSetupNames{"KVD-730", "SQT-90", "KVD-630", "RT-48", "ZR-4400"};

} // namespace quillset
