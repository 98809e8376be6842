// The settings writes of the Setup pages and of the network groups.
#include "driver/SettingSteps.h"

#include "driver/InformationTables.h"
#include "driver/OptionLists.h"

#include <algorithm>
#include <span>

namespace quillset {

namespace {

constexpr std::uint16_t RT37UserTextFirmware = 135;
// This is a position in the list of speeds, compared with the speed indexes of a write, and not a
// baud rate.
constexpr std::size_t Speed38400 = 5;

// The registers of a write are kept in a map, which would run through them by number, so the order
// of sending is fixed here. A register that is not listed here is not sent by RT37SettingSteps.
constexpr std::array<int, 11> RegisterWriteOrder{
    RegisterSound,         RegisterRawAutoactive, RegisterProtocolAutoactive,
    RegisterBarcodeEngine, RegisterUsbA,          RegisterUsbB,
    RegisterAutoOffHigh,   RegisterAutoOffLow,    RegisterUsbAutoOffHigh,
    RegisterUsbAutoOffLow, RegisterProfile};

// The step is run later than it is built, so the command is copied into it. The printer is held by
// reference and must outlive the steps. The pause is only stored here; RunSteps waits for it.
template <class Command>
SettingStep Sending(TDPrinter& printer, std::string what, const Command& command, std::uint32_t pauseMs = 0) {
    return {std::move(what), [&printer, command] { return printer.SendBuilt(std::optional(command)); },
            pauseMs};
}

// For builders that may return no command. An empty one still becomes a step, and it is handed to
// SendBuilt only when the step runs.
template <class Command>
SettingStep SendingBuilt(TDPrinter& printer, std::string what, const std::optional<Command>& command,
                         std::uint32_t pauseMs = 0) {
    return {std::move(what), [&printer, command] { return printer.SendBuilt(command); }, pauseMs};
}

// A speed command the printer took, and the port behind it at the speed the printer now runs
// at: whatever follows goes at that speed.
template <class Command>
SettingStep SwitchingSpeed(TDPrinter& printer, std::string what, const std::optional<Command>& command,
                           std::optional<std::uint32_t> speed, std::uint32_t pauseMs = 0) {
    return {std::move(what),
            [&printer, command, speed] {
                // The order matters: the port changes its speed only after the command went out at
                // the old one. If the send fails, the port stays as it was. Without a known speed
                // the step counts as failed, which ends the write in RunSteps.
                return printer.SendBuilt(command) && speed && printer.SwitchSpeed(*speed);
            },
            pauseMs};
}

// The print state every connection sends is what the printer works with, and a store keeps it.
std::string DensityName(std::span<const std::string_view> names, std::uint16_t index) {
    // An index past the end of the names is shown as a number, such as "index 9", instead of
    // reading outside the list.
    return index < names.size() ? std::string(names[index]) : "index " + std::to_string(index);
}

// A new speed goes out with the store and the self-test in one send, because the printer
// stops listening at the old speed. At 38400 the RT-37 has no code of its own (it would take
// 19200's), so the speed is kept.
void AddRT37Store(TDPrinter& printer, const RT37SettingsWrite& write, SettingSteps& steps) {
    // Worked out before the branch, because either way of storing keeps the same density when the
    // write does not send one.
    std::vector<KeptByStore> keeps;
    if (!write.density)
        keeps.push_back(
            {"print-density", "the density", DensityName(RT37DensityNames, printer.State.Intensity)});
    // Any one of these conditions is enough to keep the speed. With no index given, or with index
    // 2 asked for on a connection at index 2, there is nothing to change and the plain store below
    // is used.
    const bool keepSpeed = !write.speedIndex || *write.speedIndex == write.connectedSpeedIndex ||
                           write.connectedSpeedIndex == Speed38400;
    if (!keepSpeed) {
        steps.push_back(SwitchingSpeed(printer, "the speed change with the store",
                                       RT37SpeedChangeCommand(*write.speedIndex),
                                       SpeedTakenFor(Family::RT37, *write.speedIndex)));
        steps.back().keeps = keeps;
        return;
    }
    // The pause belongs to the store, so the self-test behind it goes out only once the flash has
    // had its time.
    steps.push_back(Sending(printer, "the store command", StoreRT37SettingsCommand, FlashWriteMs));
    steps.back().keeps = keeps;
    steps.push_back({"the self-test", [&printer] { return printer.PrintSelfTest(false); }});
}

} // namespace

// The caller gives the number of steps that were taken, so a write that ended early names only
// what its stores really kept. A number above the count of steps is cut down to it. The entries
// stay in the order in which they first appear, and two count as the same only if setting, wording
// and value all match.
std::vector<KeptByStore> KeptByStores(const SettingSteps& steps, std::size_t taken) {
    std::vector<KeptByStore> kept;
    for (std::size_t i = 0; i < std::min(taken, steps.size()); ++i)
        for (const KeptByStore& one : steps[i].keeps)
            if (std::find(kept.begin(), kept.end(), one) == kept.end())
                kept.push_back(one);
    return kept;
}

std::string KeptByStoreText(const std::vector<KeptByStore>& kept) {
    if (kept.empty())
        return {};
    std::string text = "the store command also keeps ";
    // The separator goes before each entry: nothing before the first, " and " before the last, a
    // comma between. Three entries read "a 1, b 2 and c 3", two read "a 1 and b 2".
    for (std::size_t i = 0; i < kept.size(); ++i)
        text += std::string(i == 0                 ? ""
                            : i + 1 == kept.size() ? " and "
                                                   : ", ") +
                std::string(kept[i].what) + " " + kept[i].value;
    return text + " that every connection sets";
}

void RunSteps(Outcome& outcome, const SettingSteps& steps) {
    // The number of steps is announced before the first is sent.
    outcome.Expect(steps.size());
    for (auto step = steps.begin(); step != steps.end(); ++step) {
        if (!outcome.Command(step->what, step->send)) {
            std::vector<std::string> rest;
            // Only the steps behind the refused one are listed: if the second of four fails, the
            // third and fourth are reported as not sent. The refused step's own pause is left out
            // too, since nothing follows it.
            for (auto after = step + 1; after != steps.end(); ++after)
                rest.push_back(after->what);
            outcome.NotSent(std::move(rest));
            return;
        }
        if (step->pauseMs > 0)
            SleepMs(step->pauseMs);
    }
}

std::vector<int> RT37RegisterOrder() {
    return {RegisterWriteOrder.begin(), RegisterWriteOrder.end()};
}

std::map<int, int> RT37Registers(const RT37PageValues& values, std::uint16_t firmware) {
    // A disabled row keeps its check, and its check is written all the same.
    const auto fromRows = [&values](int number) {
        // The value is put together from the option rows that belong to the register; the callback
        // gives the check of a row by its number.
        return RegisterValueOf(RT37OptionRows, number,
                               [&values](std::size_t row) { return values.options[row]; });
    };
    std::map<int, int> registers;
    for (const int number :
         {RegisterSound, RegisterRawAutoactive, RegisterProtocolAutoactive, RegisterUsbA, RegisterUsbB})
        registers[number] = fromRows(number);
    // Without an engine code the register stays out of the map, so RT37SettingSteps sends nothing
    // for it and the printer's value is left alone. The profile below works the same way.
    if (values.engineCode)
        registers[RegisterBarcodeEngine] = *values.engineCode;
    if (firmware >= RT37AutoOffFirmware) {
        // Each time is spread over two registers as a high and a low byte: 600 seconds become 2
        // and 88, as 2 * 256 + 88 = 600. The high part fits a byte up to 65535 seconds.
        registers[RegisterAutoOffHigh] = values.autoOffSeconds / 256;
        registers[RegisterAutoOffLow] = values.autoOffSeconds % 256;
        registers[RegisterUsbAutoOffHigh] = values.usbAutoOffSeconds / 256;
        registers[RegisterUsbAutoOffLow] = values.usbAutoOffSeconds % 256;
    }
    if (values.profile)
        registers[RegisterProfile] = static_cast<int>(*values.profile);
    return registers;
}

SettingSteps RT37SettingSteps(TDPrinter& printer, const RT37SettingsWrite& write) {
    SettingSteps steps;
    // A profile index past the end of the names counts as no profile for the printed line and the
    // user text. Its check also guards the name lookup below.
    const bool profile = write.profile && *write.profile < RT37ProfileNames.size();
    // Firmware below 135 gets the profile as a printed line ahead of the registers; from 135 on it
    // is kept as the user text instead. The two tests exclude each other, so a write has one of
    // them at most.
    if (profile && printer.FirmwareVersion() < RT37UserTextFirmware) {
        const std::string line = "USE SETTINGS: " + std::string(RT37ProfileNames[*write.profile]);
        steps.push_back({"the profile line", [&printer, line] { return printer.PrintLine(line); }});
    }
    for (const int number : RegisterWriteOrder) {
        const auto value = write.registers.find(number);
        if (value != write.registers.end())
            steps.push_back({"register " + std::to_string(number), [&printer, number, value = value->second] {
                                 return printer.WriteRegister(number, value);
                             }});
    }
    if (write.density)
        steps.push_back({"the print density",
                         [&printer, density = *write.density] { return printer.SetDensity(density); }});
    if (profile && printer.FirmwareVersion() >= RT37UserTextFirmware) {
        // If the profile has no text, the step is still added and returns false when it runs, so
        // RunSteps ends the write before the store.
        const std::optional<std::string> text = ProfileUserText(*write.profile);
        steps.push_back({"the profile's user text",
                         [&printer, text] { return text && printer.SetUserText(*text); }, FlashWriteMs});
    }
    // The store has to come last, behind everything it is to save.
    AddRT37Store(printer, write, steps);
    return steps;
}

SettingSteps KvdSettingSteps(TDPrinter& printer, const KvdSettingsWrite& write) {
    SettingSteps steps;
    if (write.general) {
        const KvdGeneralWrite& general = *write.general;
        // The auto-off time goes out with every general write; the settings below only when they
        // are given.
        steps.push_back(SendingBuilt(printer, "the auto-off time", AutoOffCommand(general.autoOffMinutes)));
        if (general.codePage)
            steps.push_back(SendingBuilt(printer, "the code page", CodePageCommand(*general.codePage)));
        if (general.country)
            steps.push_back(SendingBuilt(printer, "the country", CountryCommand(*general.country)));
        if (general.density)
            steps.push_back(SendingBuilt(printer, "the print density", KvdDensityCommand(*general.density)));
        if (general.lineSpacing != 0)
            steps.push_back(
                SendingBuilt(printer, "the line spacing", KvdLineSpacingCommand(general.lineSpacing)));
        // The store stands directly behind the general settings and ahead of the switches and the
        // speed, which have flash pauses of their own.
        steps.push_back(Sending(printer, "the store command", StoreKvdSettingsCommand, FlashWriteMs));
        // The value is taken from the print state when the steps are built, not when they run.
        // Setting another line spacing in between would make the text name the wrong one.
        if (general.lineSpacing == 0)
            steps.back().keeps.push_back(
                {"line-spacing", "the line spacing", std::to_string(printer.State.LineSpacing)});
        if (!general.density)
            steps.back().keeps.push_back(
                {"density", "the density", DensityName(KvdDensityNames, printer.State.Intensity)});
    }
    if (write.switches)
        steps.push_back(Sending(printer, "the switches", SwitchesCommand(*write.switches), FlashWriteMs));
    // Asking for the speed already in use adds no step, so a write with nothing else in it stays
    // empty.
    if (write.speedIndex && *write.speedIndex != write.connectedSpeedIndex)
        steps.push_back(KvdSpeedStep(printer, *write.speedIndex));
    // An empty write prints nothing: the self-test is added only behind at least one real step.
    if (!steps.empty())
        steps.push_back({"the self-test", [&printer] { return printer.PrintSelfTest(false); }});
    return steps;
}

SettingStep KvdSpeedStep(TDPrinter& printer, std::size_t speedIndex) {
    return SwitchingSpeed(printer, "the serial speed", SpeedCommand(Family::KVD, speedIndex),
                          SpeedTakenFor(Family::KVD, speedIndex), FlashWriteMs);
}

SettingSteps BluetoothSteps(TDPrinter& printer, const BluetoothWrite& write) {
    SettingSteps steps;
    // This step is added without a condition, so there is always a last step to carry the pause
    // below.
    steps.push_back(Sending(printer, "the save-pairing flag", SavePairingCommand(write.savePairing)));
    if (!write.key.empty())
        steps.push_back(SendingBuilt(printer, "the pairing key", PairingKeyCommand(write.key)));
    // The pause goes to whichever pairing command is last, the key if there is one and otherwise
    // the flag, so the module has settled before the name is sent.
    steps.back().pauseMs = BluetoothSettleMs;
    if (printer.BluetoothNameOffered())
        steps.push_back(SendingBuilt(printer, "the device name", BluetoothNameCommand(write.name)));
    return steps;
}

SettingSteps WifiSteps(TDPrinter& printer, const WifiSettings& settings) {
    return {SendingBuilt(printer, "the WiFi settings", WifiSettingsCommand(settings))};
}

SettingSteps LanSteps(TDPrinter& printer, const LanSettings& settings) {
    return {Sending(printer, "the LAN settings", LanSettingsCommand(settings))};
}

} // namespace quillset
