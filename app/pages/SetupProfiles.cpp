// The Setup pages' settings as data: Save Settings and Load Settings, and the backup and
// read-back around Set Settings.
#include "app/Controls.h"
#include "app/MessageBox.h"
#include "app/Placement.h"
#include "app/pages/SetupPages.h"
#include "driver/InformationTables.h"
#include "driver/PrinterInformation.h"
#include "profile/SettingsWrites.h"
#include "ui_Mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace quillset {

namespace {

// One byte becomes one character, the reverse of toLatin1 in PutText. The size is passed along, so
// a zero byte inside does not end the text.
QString Text(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Keeps the settings table's word for the chosen position, not the text the list shows, so the
// list must have the order of the setting's choices. An unknown name, an empty choice or a
// position past the table adds nothing.
void PutChoice(SettingValues& values, std::string_view name, const QComboBox& list) {
    const SettingDefinition* setting = FindSetting(name);
    const int index = list.currentIndex();
    if (setting && index >= 0 && static_cast<std::size_t>(index) < setting->choices.size())
        values[std::string(name)] = std::string(setting->choices[static_cast<std::size_t>(index)]);
}

// A text the printer could not take (an address half typed, a character outside its code page)
// is left out rather than saved or compared as something else.
void PutText(SettingValues& values, std::string_view name, const QLineEdit& edit) {
    const SettingDefinition* setting = FindSetting(name);
    const QString text = edit.text();
    std::string error;
    // toLatin1 cannot carry a character outside Latin-1 and usually leaves a question mark for it.
    // Converting back and comparing with the field's text below finds that out, where the bytes
    // alone might pass as an allowed value.
    const SettingValue value = text.toLatin1().toStdString();
    if (setting && QString::fromLatin1(text.toLatin1()) == text && ValueAllowed(*setting, value, error))
        values[std::string(name)] = value;
}

// Without a usable value for the name, the list keeps its selection; the other helpers that show a
// value leave their control alone in the same way.
void ShowChoice(const SettingValues& values, std::string_view name, QComboBox& list) {
    if (const std::optional<int> index = ChoiceOf(values, name))
        SelectItem(list, *index);
}

void ShowNumber(const SettingValues& values, std::string_view name, QSpinBox& field) {
    // The qualified name reaches the two-argument function of the outer namespace, which the
    // function of the same name here would otherwise hide.
    if (const std::optional<int> number = NumberOf(values, name))
        quillset::ShowNumber(field, *number);
}

void ShowText(const SettingValues& values, std::string_view name, QLineEdit& edit) {
    if (const std::optional<std::string> text = TextOf(values, name))
        edit.setText(Text(*text));
}

// A file's speed, which Save Settings never writes but an operator may have put there.
void ShowSpeed(const SettingValues& values, QComboBox& list) {
    // The list's rows must have the order of SerialSpeeds, as the position found there is the row
    // selected. No speed in the file and a speed not in the table both end at SerialSpeeds.end(),
    // and the selection stays.
    const std::optional<int> speed = NumberOf(values, "speed");
    const auto listed =
        speed ? std::find(SerialSpeeds.begin(), SerialSpeeds.end(), static_cast<std::uint32_t>(*speed))
              : SerialSpeeds.end();
    if (listed != SerialSpeeds.end())
        SelectItem(list, static_cast<int>(listed - SerialSpeeds.begin()));
}

void ShowSwitch(const SettingValues& values, std::string_view name, QCheckBox& box) {
    if (const std::optional<bool> on = SwitchOf(values, name))
        box.setChecked(*on);
}

// Only what a file may hold without being kept from others.
SettingValues WithoutSecrets(SettingValues values) {
    // Works on its own copy, so the caller's settings keep their secrets. A name the settings
    // table does not know stays in.
    std::erase_if(values, [](const auto& entry) {
        const SettingDefinition* setting = FindSetting(entry.first);
        return setting && setting->secret;
    });
    return values;
}

// The settings a printer offers, of those a page holds.
SettingValues OfferedBy(const SettingValues& values, const SettingReadings& readings) {
    // Keeps the read-back of Set Settings from reporting a setting as not taken when the printer
    // has no such setting at all.
    SettingValues offered;
    for (const auto& [name, value] : values)
        if (readings.Offers(name))
            offered.emplace(name, value);
    return offered;
}

// "KVD-730-TRV-730042-KV-05": letters, digits and dashes only, whatever the printer calls itself.
QString PrinterFileName(const TDPrinter& printer, const std::string& serial) {
    // A printer calling itself "KVD 730/A" gives "KVD_730_A" before the dash. With an empty serial
    // number the name ends in that dash.
    QString name = Text(printer.PrinterName()) + QLatin1Char('-') + Text(serial);
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return name;
}

// "Quillset/backups/KVD-730-TRV-730042-KV-05-20240614-093000.json".
QString BackupName(const TDPrinter& printer, const std::string& serial, const WallTime& now) {
    // The fields are padded with zeros and run from year to second, so the backups of one printer
    // sort by time. The suffix is left to KeepBackup, which may have to put a number before it.
    return PrinterFileName(printer, serial) + QString::asprintf("-%04d%02d%02d-%02d%02d%02d", now.year,
                                                                now.month, now.day, now.hour, now.minute,
                                                                now.second);
}

} // namespace

// The serial speed is not among these values, so it is neither saved to a file nor compared after
// Set Settings. A switch is found by setting.item, its row in the option list.
SettingValues TSetupPages::RT37PageSettings() const {
    SettingValues values;
    for (const SettingDefinition& setting : SettingDefinitions())
        if (setting.family == Family::RT37 && setting.kind == SettingKind::Switch)
            values[std::string(setting.name)] = ItemChecked(*m_ui->RT37Setup, setting.item);
    if (m_ui->RT37BarcodeType->isEnabled())
        PutChoice(values, "barcode-engine", *m_ui->RT37BarcodeType);
    // Fixed by a firmware that keeps no auto-off times: nothing to keep or to set.
    if (!m_ui->RT37AutoOffTime->isReadOnly()) {
        values["auto-off-seconds"] = m_ui->RT37AutoOffTime->value();
        values["usb-auto-off-seconds"] = m_ui->RT37AutoOffUSB->value();
    }
    // Absent once the operator has changed an option by hand, because that clears the choice.
    PutChoice(values, "profile", *m_ui->RT37Predefined);
    PutChoice(values, "print-density", *m_ui->RT37Intensity);
    return values;
}

// The caller's groups limit what is collected: Set Settings asks for two, Save Settings for five.
// A text that PutText refuses is missing from the result, so a caller cannot count on finding each
// name of a group.
SettingValues TSetupPages::KvdPageSettings(const std::set<SettingGroup>& groups) const {
    SettingValues values;
    // The names count from 1 and the rows from 0: row 0 is "switch1".
    if (groups.contains(SettingGroup::Switches))
        for (int sw = 0; sw < static_cast<int>(SwitchCount); ++sw)
            values["switch" + std::to_string(sw + 1)] = ItemChecked(*m_ui->KVD730Setup, sw);
    if (groups.contains(SettingGroup::General)) {
        PutChoice(values, "country", *m_ui->KVD730Country);
        PutChoice(values, "code-page", *m_ui->KVD730Codepage);
        PutChoice(values, "density", *m_ui->KVD730Intensity);
        values["auto-off-minutes"] = m_ui->KVD730AutoOffTime->value();
        // 0 sends none, and the store keeps the connection's.
        if (m_ui->KVD730Linespace->value() != 0)
            values["line-spacing"] = m_ui->KVD730Linespace->value();
    }
    // A disabled group box contributes nothing, even when the caller asks for its group, so its
    // leftover contents do not reach a file as settings of the printer.
    if (groups.contains(SettingGroup::Bluetooth) && m_ui->GKVD730BT->isEnabled()) {
        values["bluetooth.save-pairing"] = m_ui->KVD730SavePair->isChecked();
        PutText(values, "bluetooth.name", *m_ui->KVD730BTName);
        PutText(values, "bluetooth.pairing-key", *m_ui->KVD730Pair);
    }
    if (groups.contains(SettingGroup::Wifi) && m_ui->GKVD730WF->isEnabled()) {
        values["wifi.dhcp"] = m_ui->KVD730WFDHCP->isChecked();
        PutText(values, "wifi.address", *m_ui->KVD730WFAddress);
        PutText(values, "wifi.mask", *m_ui->KVD730WFMask);
        values["wifi.port"] = m_ui->KVD730WFPort->value();
        PutChoice(values, "wifi.mode", *m_ui->KVD730WFNetworkMode);
        values["wifi.channel"] = m_ui->KVD730WFIBSSChannel->value();
        PutText(values, "wifi.ssid", *m_ui->KVD730WFSSID);
        PutChoice(values, "wifi.security", *m_ui->KVD730WFSecurity);
        values["wifi.key-index"] = m_ui->KVD730WFKeyIndex->value();
        PutText(values, "wifi.password", *m_ui->KVD730WFPassword);
    }
    if (groups.contains(SettingGroup::Lan) && m_ui->GKVD730LAN->isEnabled()) {
        PutText(values, "lan.address", *m_ui->KVD730LANAddress);
        PutText(values, "lan.mask", *m_ui->KVD730LANMask);
        PutText(values, "lan.gateway", *m_ui->KVD730LANGateway);
        values["lan.port"] = m_ui->KVD730LANPort->value();
    }
    return values;
}

// The reverse of RT37PageSettings, with the speed in addition. A setting the file lacks leaves its
// control as it was, except the profile, which is cleared.
void TSetupPages::ShowRT37PageSettings(const SettingValues& settings) {
    for (const SettingDefinition& setting : SettingDefinitions())
        if (setting.family == Family::RT37 && setting.kind == SettingKind::Switch)
            if (const std::optional<bool> on = SwitchOf(settings, setting.name))
                SetItemChecked(*m_ui->RT37Setup, setting.item, *on);
    ShowChoice(settings, "barcode-engine", *m_ui->RT37BarcodeType);
    ShowNumber(settings, "auto-off-seconds", *m_ui->RT37AutoOffTime);
    ShowNumber(settings, "usb-auto-off-seconds", *m_ui->RT37AutoOffUSB);
    // A file without a profile chooses none, so that Set Settings writes no profile it does not hold.
    const std::optional<int> profile = ChoiceOf(settings, "profile");
    // Setting the index by code does not run PredefinedChange. Otherwise the profile's marks would
    // replace the switches just taken from the file.
    m_ui->RT37Predefined->setCurrentIndex(profile.value_or(-1));
    ShowChoice(settings, "print-density", *m_ui->RT37Intensity);
    ShowSpeed(settings, *m_ui->RT37SerialSpeed);
    // The checks were set by code and not by the operator, so the enabling that depends on them is
    // brought up to date here.
    UpdateRT37Items();
}

// The network fields are filled even while their groups are disabled. A value missing from the
// file, such as a secret that Save Settings left out, leaves the field with what it already held.
void TSetupPages::ShowKvdPageSettings(const SettingValues& settings) {
    for (int sw = 0; sw < static_cast<int>(SwitchCount); ++sw)
        if (const std::optional<bool> on = SwitchOf(settings, "switch" + std::to_string(sw + 1)))
            SetItemChecked(*m_ui->KVD730Setup, sw, *on);
    ShowChoice(settings, "country", *m_ui->KVD730Country);
    ShowChoice(settings, "code-page", *m_ui->KVD730Codepage);
    ShowChoice(settings, "density", *m_ui->KVD730Intensity);
    ShowNumber(settings, "auto-off-minutes", *m_ui->KVD730AutoOffTime);
    ShowNumber(settings, "line-spacing", *m_ui->KVD730Linespace);
    ShowSpeed(settings, *m_ui->KVD730SerialSpeed);
    ShowSwitch(settings, "bluetooth.save-pairing", *m_ui->KVD730SavePair);
    ShowText(settings, "bluetooth.name", *m_ui->KVD730BTName);
    ShowText(settings, "bluetooth.pairing-key", *m_ui->KVD730Pair);
    ShowSwitch(settings, "wifi.dhcp", *m_ui->KVD730WFDHCP);
    ShowText(settings, "wifi.address", *m_ui->KVD730WFAddress);
    ShowText(settings, "wifi.mask", *m_ui->KVD730WFMask);
    ShowNumber(settings, "wifi.port", *m_ui->KVD730WFPort);
    ShowChoice(settings, "wifi.mode", *m_ui->KVD730WFNetworkMode);
    ShowNumber(settings, "wifi.channel", *m_ui->KVD730WFIBSSChannel);
    ShowText(settings, "wifi.ssid", *m_ui->KVD730WFSSID);
    ShowChoice(settings, "wifi.security", *m_ui->KVD730WFSecurity);
    ShowNumber(settings, "wifi.key-index", *m_ui->KVD730WFKeyIndex);
    ShowText(settings, "wifi.password", *m_ui->KVD730WFPassword);
    ShowText(settings, "lan.address", *m_ui->KVD730LANAddress);
    ShowText(settings, "lan.mask", *m_ui->KVD730LANMask);
    ShowText(settings, "lan.gateway", *m_ui->KVD730LANGateway);
    ShowNumber(settings, "lan.port", *m_ui->KVD730LANPort);
}

void TSetupPages::RT37SaveSettingsClick() {
    SaveSettings(Family::RT37, RT37PageSettings());
}

void TSetupPages::KVD730SaveSettingsClick() {
    using G = SettingGroup;
    // Asks for the network groups too; KvdPageSettings drops those whose group box is disabled.
    SaveSettings(Family::KVD, KvdPageSettings({G::General, G::Switches, G::Bluetooth, G::Wifi, G::Lan}));
}

// Fills the page only. A cancelled dialog or a refused file gives no profile and leaves the page
// untouched.
void TSetupPages::RT37LoadSettingsClick() {
    if (const std::optional<SettingsProfile> profile = LoadSettings(Family::RT37))
        ShowRT37PageSettings(profile->settings);
}

void TSetupPages::KVD730LoadSettingsClick() {
    if (const std::optional<SettingsProfile> profile = LoadSettings(Family::KVD))
        ShowKvdPageSettings(profile->settings);
}

// A name proposed for saving: the model and serial number of the printer read.
QString TSetupPages::ChooseSettingsFile(bool saving, const QString& proposedName) {
    // The dialog is shared, so mode, file mode and title are set on each call; otherwise a load
    // after a save would still be set up for saving.
    settingsDialog_->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets the operator name a file that does not exist yet, while loading accepts only
    // one that does.
    settingsDialog_->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    settingsDialog_->setWindowTitle(saving ? tr("Save Settings") : tr("Load Settings"));
    if (!RunFileDialog(*settingsDialog_, proposedName))
        return {};
    // Callers take an empty path as a cancelled dialog and stop without a message.
    return settingsDialog_->selectedFiles().constFirst();
}

// The page's settings, where they come from as far as the window knows: the printer that Get
// Information last read, when it is of the page's family.
void TSetupPages::SaveSettings(Family family, const SettingValues& settings) {
    // A firmware version of 0 counts as no printer read. If a KVD printer was read and the RT-37
    // page is saved, the families differ, so the proposed name comes from the family and the file
    // names no model, firmware or serial number.
    const bool readPrinter = family == printer_.PrinterFamily() && printer_.FirmwareVersion() != 0;
    const QString proposed = readPrinter
                                 ? PrinterFileName(printer_, lastSerial_) + QStringLiteral(".json")
                                 : QString::fromLatin1(FamilyKey(family).data()) + QStringLiteral(".json");
    const QString path = ChooseSettingsFile(true, proposed);
    if (path.isEmpty())
        return;
    SettingsProfile profile;
    profile.family = family;
    if (readPrinter) {
        profile.model = printer_.PrinterName();
        profile.firmware = printer_.FirmwareVersion();
        profile.serial = lastSerial_;
    }
    // The moment of saving, not the moment Get Information read the printer.
    const WallTime now = WallTimeNow();
    profile.readAt = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                                       now.hour, now.minute, now.second)
                         .toStdString();
    // Secrets are removed here, at the last step before writing, so both pages can hand over what
    // they hold, passwords included.
    profile.settings = WithoutSecrets(settings);
    std::string error;
    // On failure the reason appears both in a message box and in the status line, and the success
    // message is not reached.
    if (!WriteProfileFile(QDir::toNativeSeparators(path).toStdString(), profile, error)) {
        const QString message = tr("Settings not saved: %1").arg(Text(error));
        ShowMessage(&window_, message, MessageKind::Error);
        ShowRefusal(message);
        return;
    }
    ShowStatus(tr("Settings saved to %1").arg(QDir::toNativeSeparators(path)), StatusKind::Success);
}

// Gives no profile both when the dialog is cancelled, which shows nothing, and when the file is
// refused, which shows the reason. The family is checked before any control changes, so a refused
// file leaves no half-filled page.
std::optional<SettingsProfile> TSetupPages::LoadSettings(Family family) {
    const QString path = ChooseSettingsFile(false);
    if (path.isEmpty())
        return std::nullopt;
    std::string error;
    std::optional<SettingsProfile> profile = ReadProfileFile(path.toStdString(), error);
    if (profile && profile->family != family) {
        // A file of the other family was read without error, so the reason is written here.
        // Dropping the profile then sends it through the same refusal as a file that could not be
        // read.
        error = "the file holds settings of the " + std::string(FamilyKey(profile->family)) +
                " family, not of this page's " + std::string(FamilyKey(family));
        profile.reset();
    }
    if (!profile) {
        const QString message = tr("Settings not loaded: %1").arg(Text(error));
        ShowMessage(&window_, message, MessageKind::Error);
        ShowRefusal(message);
        return std::nullopt;
    }
    ShowStatus(
        tr("Settings loaded from %1; nothing is sent until Set Settings").arg(QDir::toNativeSeparators(path)),
        StatusKind::Success);
    return profile;
}

// A printer that took a new speed runs at it from then on: the port followed it during the write,
// and the Speed list follows it now, so that the next operation finds the printer. What a store
// kept of the connection's print state, unasked, goes into the status tip.
void TSetupPages::SetSettingsWithBackup(const SettingValues& wanted,
                                        const std::function<SettingSteps(TDPrinter&)>& steps) {
    // Filled inside the operation and read after it, through references. This needs WithPrinter to
    // finish the function before it returns.
    std::optional<std::uint32_t> newSpeed;
    std::vector<KeptByStore> kept;
    WithPrinter(tr("Set Settings"), [&](TDPrinter& printer, Outcome& outcome) {
        // The list is kept because it is used twice: to run the writes, and afterwards to work out
        // from the commands taken what the stores kept.
        const SettingSteps write = steps(printer);
        outcome.Expect(write.size());
        // Must come before RunSteps, since afterwards the old settings could no longer be read
        // from the printer.
        if (!KeepBackup(printer, outcome))
            return;
        // Noted before the writes; a different speed afterwards is the sign that the printer took
        // a new one.
        const std::uint32_t speed = printer.Speed();
        RunSteps(outcome, write);
        // Worked out before the check for failure, like the speed below. Writes that stop halfway
        // may already have stored something or changed the speed, and the operator has to learn of
        // both.
        kept = KeptByStores(write, outcome.CommandsTaken());
        if (printer.Speed() != speed) {
            newSpeed = printer.Speed();
            outcome.Succeed(tr("Operation complete! Stored %1 Bps; the Speed list now shows it")
                                .arg(*newSpeed)
                                .toStdString());
        }
        // After a failed write a read-back would only list settings that were perhaps never sent,
        // and hide the real reason.
        if (outcome.Failed())
            return;
        const SettingReadings readBack = ReadCurrentSettings(printer, outcome, true);
        // The page's values are first narrowed to what the printer offers, then compared with what
        // it now reports. A difference makes the operation fail, even though the writes themselves
        // went through.
        const std::vector<SettingNotTaken> notTaken = SettingsNotTaken(OfferedBy(wanted, readBack), readBack);
        if (!notTaken.empty())
            outcome.Fail(NotTakenMessage(notTaken));
    });
    // Built after the operation, starting with the tip it may have left, so that the notes below
    // are added to that text and do not replace it.
    QStringList tip;
    if (!window_.StatusTip().isEmpty())
        tip << window_.StatusTip();
    if (newSpeed) {
        // The Speed list is expected in the order of SerialSpeeds, so the position in the table is
        // the row to select.
        const auto listed = std::find(SerialSpeeds.begin(), SerialSpeeds.end(), *newSpeed);
        SelectItem(*m_ui->Speed, static_cast<int>(listed - SerialSpeeds.begin()));
        tip << tr("The printer now runs at %1 Bps; the Speed list shows it.").arg(*newSpeed);
    }
    if (const std::string note = KeptByStoreText(kept); !note.empty()) {
        QString sentence = Text(note);
        // The note opens a line of the tip, hence the capital. The check above that it is not
        // empty is what makes the first character exist.
        sentence[0] = sentence[0].toUpper();
        tip << tr("%1; choose it on the page to keep another.").arg(sentence);
    }
    window_.SetStatusTip(tip.join(QLatin1Char('\n')));
}

// Without the backup nothing is written: the operator is promised the settings as they were.
bool TSetupPages::KeepBackup(TDPrinter& printer, Outcome& outcome) {
    // Reads the printer anew instead of relying on the page or on an earlier Get Information, as
    // either may differ from what is stored now.
    const PrinterInformation info = ReadPrinterSettings(printer, outcome);
    // A backup without what was not read (a busy printer, a reply damaged on the line) is no
    // backup of the settings as they were.
    if (outcome.Failed())
        return false;
    // The serial number from this very reading, not lastSerial_, which may belong to a printer
    // connected earlier. It refers into info, which must stay alive as long as it is used.
    const std::string& serial = info.serialAsSent;
    // Taken once, so that the time inside the backup and the time in its name agree.
    const WallTime now = WallTimeNow();
    const SettingsProfile backup = ProfileOf(printer, ReadSettingValues(printer, info), serial, false, now);
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                      QStringLiteral("/backups"));
    // Prepared in advance because mkpath gives only true or false. If the folder cannot be made,
    // WriteProfileFile is not called and this text is what the operator reads.
    std::string error =
        "the folder " + QDir::toNativeSeparators(folder.path()).toStdString() + " cannot be made";
    const QString name = BackupName(printer, serial, now);
    QString path = folder.filePath(name + QStringLiteral(".json"));
    // Two backups within one second would share a name. The second becomes "-093000-2.json", the
    // next "-093000-3.json", so an earlier backup is not overwritten.
    for (int again = 2; QFileInfo::exists(path); ++again)
        path = folder.filePath(QStringLiteral("%1-%2.json").arg(name).arg(again));
    // mkpath makes missing parent folders as well and also succeeds when the folder is already
    // there.
    if (folder.mkpath(QStringLiteral(".")) && WriteProfileFile(path.toStdString(), backup, error))
        return true;
    // The false returned after this makes SetSettingsWithBackup leave before RunSteps.
    outcome.Fail("No backup of the settings could be kept, so none was written: " + error);
    return false;
}

} // namespace quillset
