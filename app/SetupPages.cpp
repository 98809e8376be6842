// The two Setup pages: the RT-37 options with their predefined profiles, the KVD general
// settings, and the Set Settings handlers that store them in the printer's flash memory.
#include "app/Controls.h"
#include "app/Mainform.h"
#include "app/RT37Options.h"
#include "driver/InformationTables.h"
#include "driver/OptionLists.h"
#include "driver/SettingsCommands.h"
#include "ui_Mainform.h"

#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillset {

// One command of a settings write, and the pause the printer needs after it.
struct SettingStep {
    // The step's name as handed to the outcome, a noun phrase such as "the store command".
    std::string what;
    // Runs only when RunSteps reaches the step, after the whole list is built, so the values to
    // send are captured by copy. False ends the write.
    std::function<bool()> send;
    std::uint32_t pauseMs = 0;
};

namespace {

// The flash needs this long to take a store before the printer listens again.
constexpr std::uint32_t FlashWriteMs = 1500;

// Older firmware gets the chosen profile's name as a printed line; from this version on it is set
// as user text instead.
constexpr std::uint16_t RT37UserTextFirmware = 135;

// The rows a profile decides, and for each profile its marks on them ('x' checked) and its speed.
constexpr std::array<int, 12> ProfileRows{1, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Mark i belongs to ProfileRows[i], not to row i: "x--x--x-----" checks rows 1, 7 and 10 and
// unchecks the other nine. Rows outside ProfileRows keep their check.
struct RT37Profile {
    std::string_view marks;
    std::size_t speedIndex;
};
// Positions in the speed lists, not baud rates. They are compared with the current index of the
// window's speed list as well, so both lists must keep the same order.
constexpr std::size_t Speed9600 = 3;
constexpr std::size_t Speed38400 = 5;
constexpr std::size_t Speed57600 = 6;
constexpr std::size_t Speed115200 = 7;
// In the order of RT37ProfileNames: the index chosen in the list picks the marks here and the name
// there, and is also the number written to RegisterProfile.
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
// An index into BarcodeEngines; the register gets that entry's code, not this number.
constexpr int RT37DefaultEngine = 1;  // Intermec Engine
constexpr int RT37DefaultAutoOffSeconds = 30;
constexpr int RT37DefaultUsbAutoOffSeconds = 300;
constexpr int KvdDefaultAutoOffMinutes = 10;
constexpr int KvdDefaultCodePage = 0; // English (437)

// Row n gives switch n, so the order of the rows in the list decides what each bit of the command
// means.
std::array<bool, SwitchCount> KvdSwitches(const QListWidget& list) {
    std::array<bool, SwitchCount> switches{};
    for (std::size_t sw = 0; sw < switches.size(); ++sw)
        switches[sw] = ItemChecked(list, static_cast<int>(sw));
    return switches;
}

// The steps in order, each followed by its pause. The first the printer does not take ends the
// write: the store behind it would keep a configuration that is half the old one.
void RunSteps(Outcome& outcome, const std::vector<SettingStep>& steps) {
    // The full count is given before the first send, so it includes the steps that an early return
    // leaves unsent.
    outcome.Expect(steps.size());
    for (const SettingStep& step : steps) {
        if (!outcome.Command(step.what, step.send))
            return;
        // The last step's pause is kept too, so the write does not end while the flash is still
        // busy.
        if (step.pauseMs > 0)
            SleepMs(step.pauseMs);
    }
}

} // namespace

void TMainF::ConnectSetupHandlers() {
    OnUserAction(m_ui->RT37SetSettings, &QAbstractButton::clicked, &TMainF::RT37SetSettingsClick);
    OnUserAction(m_ui->KVD730SetSettings, &QAbstractButton::clicked, &TMainF::KVD730SetSettingsClick);
    // activated comes only from the operator's choice, not from setCurrentIndex, so code that
    // selects a profile must call PredefinedChange itself.
    OnUserAction(m_ui->RT37Predefined, &QComboBox::activated, &TMainF::PredefinedChange);
    OnUserAction(m_ui->RT37Defaults, &QAbstractButton::clicked, &TMainF::RT37DefaultsClick);
    OnUserAction(m_ui->KVD730ResetDefaults, &QAbstractButton::clicked, &TMainF::KVD730ResetDefaultsClick);
    for (QListWidget* list : {m_ui->RT37Setup, m_ui->KVD730Setup})
        OnUserAction(list, &QListWidget::itemChanged, &TMainF::KVD730SetupClickCheck);
}

// A row changed by hand no longer matches the profile, so none is selected. At index -1 Set
// Settings sends no profile name and leaves RegisterProfile unwritten.
void TMainF::KVD730SetupClickCheck() {
    m_ui->RT37Predefined->setCurrentIndex(-1);
    UpdateRT37Items();
}

// Puts the profile on the page only; nothing is sent before Set Settings. With no profile selected
// the rows and the speed stay as they are.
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

// The profile comes first, as it sets rows and speed; the values after it are those that no
// profile decides, apart from the speed, which is set again.
void TMainF::RT37DefaultsClick() {
    m_ui->RT37Predefined->setCurrentIndex(0);
    PredefinedChange();
    m_ui->RT37Intensity->setCurrentIndex(RT37DefaultDensity);
    m_ui->RT37SerialSpeed->setCurrentIndex(static_cast<int>(Speed115200));
    m_ui->RT37AutoOffTime->setValue(RT37DefaultAutoOffSeconds);
    m_ui->RT37AutoOffUSB->setValue(RT37DefaultUsbAutoOffSeconds);
    m_ui->RT37BarcodeType->setCurrentIndex(RT37DefaultEngine);
}

// Changes the page only. Country, density, line spacing and serial speed are not touched.
void TMainF::KVD730ResetDefaultsClick() {
    for (int row = 0; row < m_ui->KVD730Setup->count(); ++row)
        SetItemChecked(*m_ui->KVD730Setup, row, true);
    m_ui->KVD730AutoOffTime->setValue(KvdDefaultAutoOffMinutes);
    m_ui->KVD730Codepage->setCurrentIndex(KvdDefaultCodePage);
}

// Builds the whole list from the page before anything is sent, then runs it. Values go first and
// the store last, because the store keeps what the steps before it have set.
void TMainF::RT37SetSettingsClick() {
    WithPrinter(tr("Set Settings"), [this](TDPrinter& printer, Outcome& outcome) {
        std::vector<SettingStep> steps;
        const int profile = m_ui->RT37Predefined->currentIndex();
        if (profile >= 0 && printer.FirmwareVersion() < RT37UserTextFirmware) {
            const std::string line =
                "USE SETTINGS: " + std::string(RT37ProfileNames[static_cast<std::size_t>(profile)]);
            steps.push_back({"the profile line", [&printer, line] { return printer.PrintLine(line); }});
        }
        AddRT37Registers(printer, steps);
        // The list's index is itself the density value sent. With nothing selected the step is
        // left out and the printer keeps its density.
        if (const int density = m_ui->RT37Intensity->currentIndex(); density >= 0)
            steps.push_back({"the print density", [&printer, density] {
                                 return printer.SetDensity(static_cast<std::uint8_t>(density));
                             }});
        if (profile >= 0 && printer.FirmwareVersion() >= RT37UserTextFirmware) {
            // Worked out now but judged at its turn: without a text the step fails, which ends the
            // write before the store.
            const std::optional<std::string> text = ProfileUserText(static_cast<std::size_t>(profile));
            steps.push_back({"the profile's user text",
                             [&printer, text] { return text && printer.SetUserText(*text); }, FlashWriteMs});
        }
        AddRT37Store(printer, steps);
        RunSteps(outcome, steps);
    });
}

// Only appends steps; the caller's RunSteps sends them. The store must come after them in the
// list.
void TMainF::AddRT37Registers(TDPrinter& printer, std::vector<SettingStep>& steps) {
    const QListWidget& options = *m_ui->RT37Setup;
    // The inner lambda copies number and value, since both are gone by the time the step runs.
    const auto write = [&](int number, int value) {
        steps.push_back({"register " + std::to_string(number),
                         [&printer, number, value] { return printer.WriteRegister(number, value); }});
    };
    // A disabled row keeps its check, and its check is written all the same.
    const auto fromRows = [&options](int number) {
        // Asks for the check of each row that RegisterValueOf needs, by the row's place in
        // RT37OptionRows, so the list on the page must keep that order.
        return RegisterValueOf(RT37OptionRows, number, [&options](std::size_t row) {
            return ItemChecked(options, static_cast<int>(row));
        });
    };
    write(RegisterSound, fromRows(RegisterSound));
    write(RegisterRawAutoactive, fromRows(RegisterRawAutoactive));
    write(RegisterProtocolAutoactive, fromRows(RegisterProtocolAutoactive));
    // With no engine selected the register is not written and keeps its value.
    if (const int engine = m_ui->RT37BarcodeType->currentIndex();
        engine >= 0 && engine < static_cast<int>(BarcodeEngines.size()))
        write(RegisterBarcodeEngine, BarcodeEngines[static_cast<std::size_t>(engine)].code);
    write(RegisterUsbA, fromRows(RegisterUsbA));
    write(RegisterUsbB, fromRows(RegisterUsbB));
    // Older firmware is sent none of the four auto-off registers, whatever the page shows.
    if (printer.FirmwareVersion() >= RT37AutoOffFirmware) {
        const int autoOff = m_ui->RT37AutoOffTime->value();
        const int usbAutoOff = m_ui->RT37AutoOffUSB->value();
        // A time is split over two registers of one byte each: 300 seconds go out as 1 and 44,
        // since 1 * 256 + 44 = 300.
        write(RegisterAutoOffHigh, autoOff / 256);
        write(RegisterAutoOffLow, autoOff % 256);
        write(RegisterUsbAutoOffHigh, usbAutoOff / 256);
        write(RegisterUsbAutoOffLow, usbAutoOff % 256);
    }
    if (const int profile = m_ui->RT37Predefined->currentIndex(); profile >= 0)
        write(RegisterProfile, profile);
}

// A new speed goes out with the store and the self-test in one send, because the printer
// stops listening at the old speed. At 38400 the RT-37 has no code of its own (it would take
// 19200's), so the speed is kept.
void TMainF::AddRT37Store(TDPrinter& printer, std::vector<SettingStep>& steps) {
    const int speed = m_ui->RT37SerialSpeed->currentIndex();
    const int connectedSpeed = m_ui->Speed->currentIndex();
    // For example, connected at index 7 with 3 chosen sends a speed change; with 7 chosen, or
    // nothing, the plain store follows.
    const bool keepSpeed =
        speed < 0 || speed == connectedSpeed || connectedSpeed == static_cast<int>(Speed38400);
    if (!keepSpeed) {
        const auto command = RT37SpeedChangeCommand(static_cast<std::size_t>(speed));
        steps.push_back(
            {"the speed change with the store", [&printer, command] { return printer.SendBuilt(command); }});
        // The store and the self-test are already in that command, so the separate steps below
        // must not follow it.
        return;
    }
    // The pause lets the flash finish, or the self-test would reach a printer that is not
    // listening.
    steps.push_back(
        {"the store command", [&printer] { return printer.Send(StoreRT37SettingsCommand); }, FlashWriteMs});
    steps.push_back({"the self-test", [&printer] { return printer.PrintSelfTest(false); }});
}

// Like the RT-37 write, collects all steps first and runs them in order. A list with nothing
// selected adds no step, so the printer keeps that setting.
void TMainF::KVD730SetSettingsClick() {
    WithPrinter(tr("Set Settings"), [this](TDPrinter& printer, Outcome& outcome) {
        std::vector<SettingStep> steps;
        const auto add = [&](std::string what, const std::optional<OneByteCommand>& command,
                             std::uint32_t pauseMs = 0) {
            steps.push_back(
                {std::move(what), [&printer, command] { return printer.SendBuilt(command); }, pauseMs});
        };
        add("the auto-off time", AutoOffCommand(m_ui->KVD730AutoOffTime->value()));
        if (const int codePage = m_ui->KVD730Codepage->currentIndex(); codePage >= 0)
            add("the code page", CodePageCommand(codePage));
        if (const int country = m_ui->KVD730Country->currentIndex(); country >= 0)
            add("the country", CountryCommand(country));
        if (const int density = m_ui->KVD730Intensity->currentIndex(); density >= 0)
            add("the print density", KvdDensityCommand(density));
        // A spacing of 0 sends nothing, so the printer's own line spacing stays.
        if (const int spacing = m_ui->KVD730Linespace->value(); spacing != 0)
            add("the line spacing", KvdLineSpacingCommand(spacing));
        steps.push_back({"the store command", [&printer] { return printer.Send(StoreKvdSettingsCommand); },
                         FlashWriteMs});
        // The switches are a command of their own behind the store, with their own flash pause.
        // They are read from the page here, not when the step runs.
        const std::array<std::uint8_t, 12> switches = SwitchesCommand(KvdSwitches(*m_ui->KVD730Setup));
        steps.push_back(
            {"the switches", [&printer, switches] { return printer.Send(switches); }, FlashWriteMs});
        // Sent only when it differs from the speed in use, and after the store and the switches,
        // so those still go out at the speed the printer is listening at.
        if (const int speed = m_ui->KVD730SerialSpeed->currentIndex();
            speed >= 0 && speed != m_ui->Speed->currentIndex())
            add("the serial speed", SpeedCommand(FamilyKVD, static_cast<std::size_t>(speed)), FlashWriteMs);
        steps.push_back({"the self-test", [&printer] { return printer.PrintSelfTest(false); }});
        RunSteps(outcome, steps);
    });
}

} // namespace quillset
