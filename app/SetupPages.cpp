// The two Setup pages: the RT-37 options with their predefined profiles, the KVD general
// settings, and the Set Settings handlers that store them in the printer's flash memory.
#include "app/Controls.h"
#include "app/Mainform.h"
#include "app/RT37Options.h"
#include "driver/InformationTables.h"
#include "driver/SettingsCommands.h"
#include "ui_Mainform.h"

#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <array>
#include <string>
#include <string_view>

namespace quillset {

namespace {

// The flash needs this long to take a store before the printer listens again.
constexpr std::uint32_t FlashWriteMs = 1500;

constexpr std::uint16_t RT37UserTextFirmware = 135;

constexpr int BeepRowCount = OptionLastBeep - OptionFirstBeep + 1;
constexpr int UsbModeRowCount = 4;
constexpr int VbusOffBit = 7;

// The rows a profile decides, and for each profile its marks on them ('x' checked) and its speed.
constexpr std::array<int, 12> ProfileRows{1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
struct RT37Profile {
    std::string_view marks;
    std::size_t speedIndex;
};
constexpr std::size_t Speed9600 = 3;
constexpr std::size_t Speed38400 = 5;
constexpr std::size_t Speed57600 = 6;
constexpr std::size_t Speed115200 = 7;
constexpr std::array<RT37Profile, RT37ProfileNames.size()> RT37Profiles{{
    {"x--x--x-----", Speed115200}, // Default
    {"x-----------", Speed115200}, // Serial Only
    {"x--x---x----", Speed115200}, // Palm Z22
    {"------------", Speed115200}, // HP Ipaq 24xx
    {"xx-x-x------", Speed57600},  // RT-21 Emul
    {"xx-x-x------", Speed9600},   // FlPassive 9
}};

// What Reset Defaults puts on the RT-37 page besides the "Default" profile.
constexpr int RT37DefaultDensity = 3; // 100%
constexpr int RT37DefaultEngine = 1;  // Intermec Engine
constexpr int RT37DefaultAutoOffSeconds = 30;
constexpr int RT37DefaultUsbAutoOffSeconds = 300;
constexpr int KvdDefaultAutoOffMinutes = 10;
constexpr int KvdDefaultCodePage = 0; // English (437)

int Bit(bool on, int number) {
    return on ? 1 << number : 0;
}

// Bits from consecutive rows of a check list, the first row in bit 0.
int RowBits(const QListWidget& list, int firstRow, int count) {
    int bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= Bit(ItemChecked(list, firstRow + i), i);
    return bits;
}

// The sound register: bit 0 switches sound on, bits 1 to 4 switch each beep off.
int SoundRegister(const QListWidget& options) {
    const int beepsOff = RowBits(options, OptionSound + 1, BeepRowCount) ^ ((1 << BeepRowCount) - 1);
    return Bit(ItemChecked(options, OptionSound), 0) | beepsOff << 1;
}

std::array<bool, SwitchCount> KvdSwitches(const QListWidget& list) {
    std::array<bool, SwitchCount> switches{};
    for (std::size_t sw = 0; sw < switches.size(); ++sw)
        switches[sw] = ItemChecked(list, static_cast<int>(sw));
    return switches;
}

template <std::size_t N>
void Send(TDPrinter& printer, const std::optional<std::array<std::uint8_t, N>>& command) {
    if (command)
        printer.Send(*command);
}

} // namespace

void TMainF::ConnectSetupHandlers() {
    OnUserAction(m_ui->RT37SetSettings, &QAbstractButton::clicked, &TMainF::RT37SetSettingsClick);
    OnUserAction(m_ui->KVD730SetSettings, &QAbstractButton::clicked, &TMainF::KVD730SetSettingsClick);
    OnUserAction(m_ui->RT37Predefined, &QComboBox::activated, &TMainF::PredefinedChange);
    OnUserAction(m_ui->RT37Defaults, &QAbstractButton::clicked, &TMainF::RT37DefaultsClick);
    OnUserAction(m_ui->KVD730ResetDefaults, &QAbstractButton::clicked, &TMainF::KVD730ResetDefaultsClick);
    for (QListWidget* list : {m_ui->RT37Setup, m_ui->KVD730Setup})
        OnUserAction(list, &QListWidget::itemChanged, &TMainF::KVD730SetupClickCheck);
}

void TMainF::KVD730SetupClickCheck() {
    m_ui->RT37Predefined->setCurrentIndex(-1);
    UpdateRT37Items();
}

void TMainF::PredefinedChange() {
    const int profile = m_ui->RT37Predefined->currentIndex();
    if (profile >= 0 && profile < static_cast<int>(RT37Profiles.size())) {
        const RT37Profile& chosen = RT37Profiles[static_cast<std::size_t>(profile)];
        for (std::size_t i = 0; i < ProfileRows.size(); ++i)
            SetItemChecked(*m_ui->RT37Setup, ProfileRows[i], chosen.marks[i] == 'x');
        m_ui->RT37SerialSpeed->setCurrentIndex(static_cast<int>(chosen.speedIndex));
    }
    UpdateRT37Items();
}

void TMainF::RT37DefaultsClick() {
    m_ui->RT37Predefined->setCurrentIndex(0);
    PredefinedChange();
    m_ui->RT37Intensity->setCurrentIndex(RT37DefaultDensity);
    m_ui->RT37SerialSpeed->setCurrentIndex(static_cast<int>(Speed115200));
    m_ui->RT37AutoOffTime->setValue(RT37DefaultAutoOffSeconds);
    m_ui->RT37AutoOffUSB->setValue(RT37DefaultUsbAutoOffSeconds);
    m_ui->RT37BarcodeType->setCurrentIndex(RT37DefaultEngine);
}

void TMainF::KVD730ResetDefaultsClick() {
    for (int row = 0; row < m_ui->KVD730Setup->count(); ++row)
        SetItemChecked(*m_ui->KVD730Setup, row, true);
    m_ui->KVD730AutoOffTime->setValue(KvdDefaultAutoOffMinutes);
    m_ui->KVD730Codepage->setCurrentIndex(KvdDefaultCodePage);
}

void TMainF::RT37SetSettingsClick() {
    WithPrinter([this](TDPrinter& printer) {
        const int profile = m_ui->RT37Predefined->currentIndex();
        if (profile >= 0 && printer.FirmwareVersion() < RT37UserTextFirmware)
            printer.PrintLine("USE SETTINGS: " +
                              std::string(RT37ProfileNames[static_cast<std::size_t>(profile)]));
        WriteRT37Registers(printer);
        if (const int density = m_ui->RT37Intensity->currentIndex(); density >= 0)
            printer.SetDensity(static_cast<std::uint8_t>(density));
        if (profile >= 0 && printer.FirmwareVersion() >= RT37UserTextFirmware) {
            if (const std::optional<std::string> text = ProfileUserText(static_cast<std::size_t>(profile)))
                printer.SetUserText(*text);
            SleepMs(FlashWriteMs);
        }
        StoreRT37Settings(printer);
        return Completion::Report;
    });
}

void TMainF::WriteRT37Registers(TDPrinter& printer) {
    const QListWidget& options = *m_ui->RT37Setup;
    printer.WriteRegister(RegisterSound, SoundRegister(options));
    printer.WriteRegister(RegisterRawAutoactive, ItemChecked(options, OptionRawAutoactive) ? 1 : 0);
    printer.WriteRegister(RegisterProtocolAutoactive, ItemChecked(options, OptionProtocolAutoactive) ? 1 : 0);
    if (const int engine = m_ui->RT37BarcodeType->currentIndex();
        engine >= 0 && engine < static_cast<int>(BarcodeEngines.size()))
        printer.WriteRegister(RegisterBarcodeEngine, BarcodeEngines[static_cast<std::size_t>(engine)].code);
    printer.WriteRegister(RegisterUsbA, RowBits(options, OptionUsbA, UsbModeRowCount) |
                                            Bit(ItemChecked(options, OptionUsbAVbusOff), VbusOffBit));
    printer.WriteRegister(RegisterUsbB, RowBits(options, OptionUsbB, UsbModeRowCount));
    if (printer.FirmwareVersion() >= RT37AutoOffFirmware) {
        const int autoOff = m_ui->RT37AutoOffTime->value();
        const int usbAutoOff = m_ui->RT37AutoOffUSB->value();
        printer.WriteRegister(RegisterAutoOffHigh, autoOff / 256);
        printer.WriteRegister(RegisterAutoOffLow, autoOff % 256);
        printer.WriteRegister(RegisterUsbAutoOffHigh, usbAutoOff / 256);
        printer.WriteRegister(RegisterUsbAutoOffLow, usbAutoOff % 256);
    }
    if (const int profile = m_ui->RT37Predefined->currentIndex(); profile >= 0)
        printer.WriteRegister(RegisterProfile, profile);
}

// A new speed goes out with the store and the self-test in one send, because the printer
// stops listening at the old speed. At 38400 the RT-37 has no code of its own (it would take
// 19200's), so the speed is kept.
void TMainF::StoreRT37Settings(TDPrinter& printer) {
    const int speed = m_ui->RT37SerialSpeed->currentIndex();
    const int connectedSpeed = m_ui->Speed->currentIndex();
    const bool keepSpeed =
        speed < 0 || speed == connectedSpeed || connectedSpeed == static_cast<int>(Speed38400);
    if (!keepSpeed) {
        Send(printer, RT37SpeedChangeCommand(static_cast<std::size_t>(speed)));
        return;
    }
    printer.Send(StoreRT37SettingsCommand);
    SleepMs(FlashWriteMs);
    printer.PrintSelfTest(false);
}

void TMainF::KVD730SetSettingsClick() {
    WithPrinter([this](TDPrinter& printer) {
        Send(printer, AutoOffCommand(m_ui->KVD730AutoOffTime->value()));
        if (const int codePage = m_ui->KVD730Codepage->currentIndex(); codePage >= 0)
            Send(printer, CodePageCommand(codePage));
        if (const int country = m_ui->KVD730Country->currentIndex(); country >= 0)
            Send(printer, CountryCommand(country));
        if (const int density = m_ui->KVD730Intensity->currentIndex(); density >= 0)
            Send(printer, KvdDensityCommand(density));
        if (const int spacing = m_ui->KVD730Linespace->value(); spacing != 0)
            Send(printer, KvdLineSpacingCommand(spacing));
        printer.Send(StoreKvdSettingsCommand);
        SleepMs(FlashWriteMs);
        printer.Send(SwitchesCommand(KvdSwitches(*m_ui->KVD730Setup)));
        SleepMs(FlashWriteMs);
        if (const int speed = m_ui->KVD730SerialSpeed->currentIndex();
            speed >= 0 && speed != m_ui->Speed->currentIndex()) {
            Send(printer, SpeedCommand(FamilyKVD, static_cast<std::size_t>(speed)));
            SleepMs(FlashWriteMs);
        }
        printer.PrintSelfTest(false);
        return Completion::Report;
    });
}

} // namespace quillset
