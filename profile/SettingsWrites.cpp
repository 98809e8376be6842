// Writing settings as the Setup pages write them, and reading them back.
#include "profile/SettingsWrites.h"

#include "driver/InformationTables.h"
#include "driver/PrinterInformation.h"
#include "driver/PrinterText.h"
#include "driver/SettingsCommands.h"

#include <algorithm>
#include <map>

namespace quillset {

namespace {

using G = SettingGroup;

// The RT-37 registers each group writes.
const std::map<SettingGroup, std::vector<int>>& GroupRegisters() {
    // Built on the first call and kept for the run, so the references and iterators callers take
    // from it stay valid. Density and Speed have no entry because they travel in fields of their
    // own in the RT-37 write; the KVD groups have none because they are not written by register.
    static const std::map<SettingGroup, std::vector<int>> registers{
        {G::Sound, {RegisterSound}},
        {G::RawAutoactive, {RegisterRawAutoactive}},
        {G::ProtocolAutoactive, {RegisterProtocolAutoactive}},
        {G::BarcodeEngine, {RegisterBarcodeEngine}},
        {G::UsbA, {RegisterUsbA}},
        {G::UsbB, {RegisterUsbB}},
        {G::AutoOff, {RegisterAutoOffHigh, RegisterAutoOffLow}},
        {G::UsbAutoOff, {RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow}},
        {G::Profile, {RegisterProfile}},
    };
    return registers;
}

// The pointer leads into the map passed in, so it is good only while that map lives and keeps the
// entry. Null means the name is absent.
const SettingValue* Find(const SettingValues& values, std::string_view name) {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

// A switch that is absent, or held as another kind, counts as off. GroupsComplete has already
// refused a plan that lacks a reportable setting of a group it writes, provided the printer offers
// that setting.
bool On(const SettingValues& values, std::string_view name) {
    return SwitchOf(values, name).value_or(false);
}

int Number(const SettingValues& values, std::string_view name, int fallback = 0) {
    return NumberOf(values, name).value_or(fallback);
}

std::string Text(const SettingValues& values, std::string_view name) {
    return TextOf(values, name).value_or(std::string());
}

std::optional<int> ChoiceIndex(const SettingValues& values, std::string_view name) {
    return ChoiceOf(values, name);
}

// A missing text, or one that does not parse as an address, becomes a default-made IpAddress
// instead of stopping the write.
IpAddress Address(const SettingValues& values, std::string_view name) {
    return ParseAddress(Text(values, name)).value_or(IpAddress{});
}

// The cast keeps only the low 16 bits, so the range check in PlanSettings is what has to hold a
// port within 65535. A port that is not there goes out as 1.
std::uint16_t Port(const SettingValues& values, std::string_view name) {
    return static_cast<std::uint16_t>(Number(values, name, 1));
}

// "sound, usb-a-wakeup".
std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + name;
    return list;
}

// Gives the position in SerialSpeeds, the form in which the write structures carry a speed, or
// nothing for a speed that is not listed.
std::optional<std::size_t> SpeedIndexOf(std::uint32_t speed) {
    const auto found = std::find(SerialSpeeds.begin(), SerialSpeeds.end(), speed);
    if (found == SerialSpeeds.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - SerialSpeeds.begin());
}

// The speed a plan writes, by its index in the Speed list, and the one the connection runs at.
std::optional<std::size_t> WantedSpeedIndex(const SettingsPlan& plan) {
    // The target starts from everything the printer reported, so a speed found in it is no sign of
    // a change. Only the Speed group in the plan says that one is to be written.
    const std::optional<int> speed =
        plan.groups.contains(G::Speed) ? NumberOf(plan.target, "speed") : std::nullopt;
    return speed ? SpeedIndexOf(static_cast<std::uint32_t>(*speed)) : std::nullopt;
}

std::size_t ConnectedSpeedIndex(const TDPrinter& printer) {
    return SpeedIndexOf(printer.Speed()).value_or(0);
}

RT37SettingsWrite RT37Write(const TDPrinter& printer, const SettingsPlan& plan) {
    // The page is filled from the whole target, not just from the changed settings, because
    // RT37Registers works out the registers from a complete page. Settings outside the plan's
    // groups do no harm here: their registers are left out further down.
    RT37PageValues page;
    for (const SettingDefinition& setting : SettingDefinitions())
        if (setting.family == FamilyRT37 && setting.kind == SettingKind::Switch)
            page.options[static_cast<std::size_t>(setting.item)] = On(plan.target, setting.name);
    // The choice index picks the entry of BarcodeEngines whose code is sent, so the choices of
    // this setting must stand in the same order as that array.
    if (const std::optional<int> engine = ChoiceIndex(plan.target, "barcode-engine"))
        page.engineCode = BarcodeEngines[static_cast<std::size_t>(*engine)].code;
    page.autoOffSeconds = Number(plan.target, "auto-off-seconds");
    page.usbAutoOffSeconds = Number(plan.target, "usb-auto-off-seconds");
    if (const std::optional<int> profile = ChoiceIndex(plan.target, "profile"))
        page.profile = static_cast<std::size_t>(*profile);

    // Register values are worked out for the firmware in the printer, and the map need not have an
    // entry for every register a group names.
    const std::map<int, int> all = RT37Registers(page, printer.FirmwareVersion());
    RT37SettingsWrite write;
    for (const SettingGroup group : plan.groups) {
        const auto numbers = GroupRegisters().find(group);
        // A group without registers, such as Density or Speed, is passed over here and handled
        // below the loop.
        if (numbers == GroupRegisters().end())
            continue;
        // Copies just the registers of the planned groups. AutoOff, for instance, takes both its
        // high and its low register, so the two halves of the time go out together. A register the
        // map does not have is skipped.
        for (const int number : numbers->second)
            if (const auto value = all.find(number); value != all.end())
                write.registers.insert(*value);
    }
    if (plan.groups.contains(G::Profile))
        write.profile = page.profile;
    // Not asked for, the density is the one the connection set, which the store keeps.
    if (const std::optional<int> density = ChoiceIndex(plan.target, "print-density"))
        write.density = static_cast<std::uint8_t>(*density);
    write.speedIndex = WantedSpeedIndex(plan);
    write.connectedSpeedIndex = ConnectedSpeedIndex(printer);
    return write;
}

KvdSettingsWrite KvdWrite(const SettingsPlan& plan) {
    KvdSettingsWrite write;
    // The parts of the write stay unset unless their group is planned. Once General is planned all
    // five of its values are filled in, including those that did not change.
    if (plan.groups.contains(G::General))
        write.general =
            KvdGeneralWrite{Number(plan.target, "auto-off-minutes"), ChoiceIndex(plan.target, "code-page"),
                            ChoiceIndex(plan.target, "country"), ChoiceIndex(plan.target, "density"),
                            Number(plan.target, "line-spacing")};
    if (plan.groups.contains(G::Switches)) {
        std::array<bool, SwitchCount> switches{};
        // The switches are written as one set, so the unchanged ones are sent again from the
        // target. Names count from 1 and the array from 0: index 0 is "switch1".
        for (std::size_t sw = 0; sw < switches.size(); ++sw)
            switches[sw] = On(plan.target, "switch" + std::to_string(sw + 1));
        write.switches = switches;
    }
    return write;
}

WifiSettings WifiOf(const SettingValues& target) {
    // One WiFi write carries all these fields, so a change of the SSID alone also resends the
    // address, port, channel and the rest from the target. The fallbacks are 0 for a choice index
    // and 1 for the port, channel and key index.
    WifiSettings wifi;
    wifi.address = Address(target, "wifi.address");
    wifi.mask = Address(target, "wifi.mask");
    wifi.dhcp = On(target, "wifi.dhcp");
    wifi.port = Port(target, "wifi.port");
    wifi.mode = ChoiceIndex(target, "wifi.mode").value_or(0);
    wifi.channel = Number(target, "wifi.channel", 1);
    wifi.ssid = Text(target, "wifi.ssid");
    wifi.security = ChoiceIndex(target, "wifi.security").value_or(0);
    wifi.keyIndex = Number(target, "wifi.key-index", 1);
    wifi.password = Text(target, "wifi.password");
    return wifi;
}

LanSettings LanOf(const SettingValues& target) {
    // The values are matched to the members of LanSettings by position, so a change of the order
    // there has to be followed here.
    return {Address(target, "lan.address"), Address(target, "lan.mask"), Address(target, "lan.gateway"),
            Port(target, "lan.port")};
}

void Append(SettingSteps& steps, SettingSteps more) {
    std::move(more.begin(), more.end(), std::back_inserter(steps));
}

// Every setting a write sends must be known, or the write would send what the control happened
// to hold; a secret the profile left out is resent as the printer reported it. One the printer
// cannot report is sent only when given.
bool GroupsComplete(const SettingsPlan& plan, const SettingReadings& current, std::string& refusal) {
    // Only the groups to be written are checked, and a setting the printer does not offer is no
    // gap. Example: wifi.ssid is to change, the reading of wifi.channel did not come and the
    // caller gave no channel. The plan is refused, since the channel would otherwise go out as the
    // fallback 1.
    for (const SettingDefinition& setting : SettingDefinitions())
        if (plan.groups.contains(setting.group) && !setting.writeOnly && current.Offers(setting.name) &&
            !plan.target.contains(setting.name)) {
            refusal = std::string(setting.name) +
                      " is not known: it is not in the settings given and the printer's "
                      "reading of it did not come";
            return false;
        }
    return true;
}

// A speed the family has no code of its own for would leave the printer at another one.
bool SpeedWritable(const TDPrinter& printer, int speed, std::string& refusal) {
    // The speed has to be in the list, and SpeedTakenFor has to give the very same speed back for
    // this family.
    const std::optional<std::size_t> index = SpeedIndexOf(static_cast<std::uint32_t>(speed));
    if (index && SpeedTakenFor(printer.PrinterFamily(), *index) == static_cast<std::uint32_t>(speed))
        return true;
    refusal = "the " + printer.PrinterName() + " cannot run at " + std::to_string(speed) + " bit/s";
    return false;
}

} // namespace

std::optional<SettingsPlan> PlanSettings(const TDPrinter& printer, const SettingReadings& current,
                                         const SettingValues& wanted, std::string& refusal) {
    SettingsPlan plan;
    // Starting from the current values lets a group be written whole although the caller named
    // just one of its settings.
    plan.target = current.values;
    for (const auto& [name, value] : wanted) {
        const SettingDefinition* setting = FindSetting(name);
        if (!setting) {
            refusal = "there is no setting " + name;
            return std::nullopt;
        }
        if (!current.Offers(name)) {
            refusal = "the " + printer.PrinterName() + " has no setting " + name;
            return std::nullopt;
        }
        // This check must come before the std::get<int> calls below, which throw when the value is
        // of another kind. They also rely on the speed being a whole number in the table.
        if (!ValueAllowed(*setting, value, refusal))
            return std::nullopt;
        // Null when the reading did not come or the setting is write-only. With nothing to compare
        // against, such a setting counts as changed and is written.
        const SettingValue* now = Find(current.values, name);
        if (setting->group == G::Speed && !SpeedWritable(printer, std::get<int>(value), refusal))
            return std::nullopt;
        // The printer runs at the speed it answers at.
        const bool connectionSpeed =
            setting->group == G::Speed && std::get<int>(value) == static_cast<int>(printer.Speed());
        if (!connectionSpeed && (!now || *now != value)) {
            plan.changed.push_back(name);
            // One changed setting brings in its whole group, while the changed list names just the
            // setting itself.
            plan.groups.insert(setting->group);
        }
        // Done for unchanged values too, so that a value the caller gave also fills a gap for
        // GroupsComplete.
        plan.target[name] = value;
    }
    // The listing and the writes follow the table, whatever order the settings came in.
    std::vector<std::string> ordered;
    for (const SettingDefinition& setting : SettingDefinitions())
        if (std::find(plan.changed.begin(), plan.changed.end(), setting.name) != plan.changed.end())
            ordered.emplace_back(setting.name);
    plan.changed = std::move(ordered);
    // Has to wait until every wanted value is in the target and all groups are known.
    if (!GroupsComplete(plan, current, refusal))
        return std::nullopt;
    return plan;
}

SettingSteps StepsOf(TDPrinter& printer, const SettingsPlan& plan) {
    SettingSteps steps;
    if (plan.groups.empty())
        return steps;
    // The RT-37 write already holds the speed and the density, so nothing is appended for this
    // family.
    if (printer.PrinterFamily() == FamilyRT37)
        return RT37SettingSteps(printer, RT37Write(printer, plan));
    Append(steps, KvdSettingSteps(printer, KvdWrite(plan)));
    if (plan.groups.contains(G::Bluetooth))
        Append(steps, BluetoothSteps(printer, {On(plan.target, "bluetooth.save-pairing"),
                                               Text(plan.target, "bluetooth.pairing-key"),
                                               Text(plan.target, "bluetooth.name")}));
    if (plan.groups.contains(G::Wifi))
        Append(steps, WifiSteps(printer, WifiOf(plan.target)));
    if (plan.groups.contains(G::Lan))
        Append(steps, LanSteps(printer, LanOf(plan.target)));
    // Added after all the other steps, because the printer runs at the new speed from this step
    // on.
    if (const std::optional<std::size_t> speed = WantedSpeedIndex(plan))
        steps.push_back(KvdSpeedStep(printer, *speed));
    return steps;
}

std::vector<SettingNotTaken> SettingsNotTaken(const SettingValues& wanted, const SettingReadings& readBack) {
    std::vector<SettingNotTaken> notTaken;
    for (const SettingDefinition& setting : SettingDefinitions()) {
        const SettingValue* want = Find(wanted, setting.name);
        // A write-only setting has no reading to judge it by.
        if (!want || readBack.writeOnly.contains(setting.name))
            continue;
        const SettingValue* read = Find(readBack.values, setting.name);
        // A missing reading is left to SettingsNotReadBack, so no setting can land in both lists.
        // WriteSettings relies on that when it counts the verified ones.
        if (read && *read != *want)
            notTaken.push_back(
                {std::string(setting.name), ValueText(setting, *want), ValueText(setting, *read)});
    }
    return notTaken;
}

std::vector<std::string> SettingsNotReadBack(const SettingValues& wanted, const SettingReadings& readBack) {
    std::vector<std::string> notRead;
    // Write-only settings are not filtered here and would be listed, having no reading.
    // WriteSettings leaves them out of what it passes in.
    for (const SettingDefinition& setting : SettingDefinitions())
        if (Find(wanted, setting.name) && !Find(readBack.values, setting.name))
            notRead.emplace_back(setting.name);
    return notRead;
}

SettingReadings ReadCurrentSettings(TDPrinter& printer, Outcome& outcome, bool identifyAgain) {
    // Only the KVD family is asked for its identification again. In the other cases the flag below
    // is true without a command being sent, and the switches stay as read.
    const bool again = identifyAgain && printer.PrinterFamily() == FamilyKVD;
    const bool identified =
        !again || outcome.Read("the identification", [&] { return printer.ReadIdentification(); });
    const PrinterInformation info = ReadPrinterSettings(printer, outcome);
    SettingReadings readings = ReadSettingValues(printer, info);
    if (!identified)
        for (const SettingDefinition& setting : SettingDefinitions())
            if (const auto value = readings.values.find(setting.name);
                setting.group == G::Switches && value != readings.values.end()) {
                // Without a fresh identification these values date from before the write and could
                // wrongly confirm or deny it. Moving them to notRead keeps the setting offered but
                // unjudged. The name inserted comes from the table, not from the erased entry.
                readings.values.erase(value);
                readings.notRead.emplace(setting.name);
            }
    return readings;
}

std::string NotTakenMessage(const std::vector<SettingNotTaken>& notTaken) {
    std::vector<std::string> names;
    for (const SettingNotTaken& setting : notTaken)
        names.push_back(setting.name);
    return "Settings that did not take: " + NameList(names);
}

std::string NotReadBackMessage(const std::vector<std::string>& notReadBack) {
    return "Settings written but not read back: " + NameList(notReadBack);
}

SettingsWriteResult WriteSettings(TDPrinter& printer, Outcome& outcome, const SettingValues& wanted,
                                  bool dry) {
    SettingsWriteResult result;
    const PrinterInformation info = ReadPrinterSettings(printer, outcome);
    // Set before any return, so a refused or dry run also reports the serial number it was given.
    result.serial = info.serialAsSent;
    if (outcome.Failed()) {
        result.refusal = "the printer's settings could not all be read, so nothing was written";
        return result;
    }
    const SettingReadings current = ReadSettingValues(printer, info);
    std::string refusal;
    const std::optional<SettingsPlan> plan = PlanSettings(printer, current, wanted, refusal);
    if (!plan) {
        result.refusal = refusal;
        // Looks through all wanted settings, not just the one the refusal names. A value out of
        // range alone leaves this false.
        result.lacking = std::any_of(wanted.begin(), wanted.end(),
                                     [&](const auto& setting) { return !current.Offers(setting.first); });
        outcome.Fail(refusal);
        return result;
    }
    result.changed = plan->changed;
    for (const std::string& name : plan->changed)
        if (current.writeOnly.contains(name))
            result.writeOnly.push_back(name);
    if (dry || plan->changed.empty()) {
        // With nothing to change, the write counts as done with zero commands; a dry run never
        // counts as written.
        result.written = !dry;
        return result;
    }
    // Kept from before the steps run, since the comparison below tells a speed change by the
    // connection's speed having moved.
    const std::uint32_t speed = printer.Speed();
    const SettingSteps steps = StepsOf(printer, *plan);
    RunSteps(outcome, steps);
    result.commands = steps.size();
    result.commandsTaken = outcome.CommandsTaken();
    result.written = !outcome.Failed();
    result.keptByStore = KeptByStores(steps, outcome.CommandsTaken());
    // A new speed is proven by a connection at it; the settings are read back on that one.
    if (printer.Speed() != speed) {
        result.newSpeed = printer.Speed();
        outcome.Command("the connection at " + std::to_string(printer.Speed()) + " bit/s",
                        [&] { return printer.Reconnect(); });
    }
    // Only what was written is judged, and of that only what the printer can report.
    SettingValues written;
    // The lookup with at() cannot fail, because PlanSettings puts every changed name into the
    // target.
    for (const std::string& name : plan->changed)
        if (!current.writeOnly.contains(name))
            written.emplace(name, plan->target.at(name));
    // A printer that stopped answering has nothing to read back; a refused command leaves one
    // that can tell what it took.
    const SettingReadings readBack =
        outcome.Stopped() ? SettingReadings{}
                          : ReadCurrentSettings(printer, outcome, plan->groups.contains(G::Switches));
    // When the printer stopped answering, the readings are empty: nothing is reported as not
    // taken, and every written setting is listed as not read back.
    result.notTaken = SettingsNotTaken(written, readBack);
    result.notReadBack = SettingsNotReadBack(written, readBack);
    // Both lists are separate parts of the written settings, so the unsigned subtraction cannot
    // wrap. Five written, one read back otherwise and one not read gives 5 - 1 - 1 = 3 verified.
    result.verified = written.size() - result.notTaken.size() - result.notReadBack.size();
    if (!result.notTaken.empty())
        outcome.Fail(NotTakenMessage(result.notTaken));
    // A part that gives no answer reads as one the printer lacks, which fails no reading; but
    // what was just written to it is not known to have taken.
    if (!result.notReadBack.empty() && !outcome.Failed())
        outcome.Fail(NotReadBackMessage(result.notReadBack));
    return result;
}

} // namespace quillset
