/*
 * Reads the connected printer once and spreads the result over the window, so that tabs, lists,
 * fields and buttons follow what the printer offers and answered. Get Information resets the
 * pages, fills one PrinterInformation through the driver, and then the Show steps copy it into the
 * controls group by group. Their order matters, because later steps overwrite, enable or extend
 * what earlier ones set. A reading may be unasked, asked without an answer, or answered, and the
 * steps keep these apart so that a missing answer does not pass for the printer's own setting.
 * Detect, which selects family and speed, and the clock setting run as separate actions.
 */
#include "app/pages/GeneralPage.h"

#include "app/Controls.h"
#include "app/FeatureHelp.h"
#include "app/FeatureHelpTexts.h"
#include "app/MessageBox.h"
#include "app/OperationProgress.h"
#include "app/pages/LogoFunctions.h"
#include "app/pages/RT37Options.h"
#include "app/pages/SetupPages.h"
#include "driver/Detect.h"
#include "driver/InformationTables.h"
#include "driver/OptionLists.h"
#include "driver/PrinterInformation.h"
#include "driver/PrinterText.h"
#include "driver/SettingsBlocks.h"
#include "link/WallClock.h"
#include "ui_Mainform.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace quillset {

namespace {

// Rows 0 to 9 of the KVD730Setup list, one for each switch feature counted up from
// Feature::Switch1.
constexpr int KvdSwitchCount = 10;

// The KVD auto-off time shown until the printer tells its own.
constexpr int KvdAutoOffAtReset = 10;

// Latin-1 turns each byte into one character, so no byte value is refused, and the explicit length
// keeps a zero byte from cutting the text short.
QString Text(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// An absent field leaves the control as it was; an empty one clears it.
void Apply(QLineEdit& field, const std::optional<std::string>& value) {
    if (value)
        field.setText(Text(*value));
}

// A spin edit shows an empty field as empty and then counts as its minimum.
void Apply(QSpinBox& field, const std::optional<std::string>& value) {
    if (!value)
        return;
    // Text that is no whole number, such as "80a", is treated like an empty field. The value is
    // set before the clearing because setValue writes the text again; a number outside the field's
    // range is clamped to it by QSpinBox.
    bool isNumber = false;
    const int number = Text(*value).toInt(&isNumber);
    field.setValue(isNumber ? number : field.minimum());
    if (!isNumber)
        field.clear();
}

void Apply(QSpinBox& field, const std::optional<int>& value) {
    if (value)
        field.setValue(*value);
}

void Apply(QComboBox& list, const std::optional<int>& index) {
    if (index)
        SelectItem(list, *index);
}

// Asked of the printer and not answered.
template <class T> bool NotRead(const Reading<T>& reading) {
    return reading.Asked() && !reading.value;
}

// A register missing from the map was not asked for, so it does not count as unanswered.
bool RegisterNotRead(const PrinterInformation& info, int number) {
    const auto found = info.registers.find(number);
    return found != info.registers.end() && NotRead(found->second);
}

// Rows of a register the firmware does not offer keep their checks; those of a register asked and
// not answered are marked as not read.
void ShowRegisterRows(QListWidget& list, std::span<const OptionRow> rows, const PrinterInformation& info) {
    // The position in rows is also the row in the list, so the table and the list items must keep
    // the same order. Inserting an item in one alone would shift the checks after it.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const int number = rows[row].registerNumber;
        if (const std::optional<int> value = info.Register(number))
            SetItemChecked(list, static_cast<int>(row), ChecksRow(rows[row], *value));
        else if (RegisterNotRead(info, number))
            SetItemNotRead(list, static_cast<int>(row));
    }
}

} // namespace

TGeneralPage::TGeneralPage(TMainF& window, Ui::TMainF& form, TDPrinter& printer)
    : TPage(window, form, printer) {
    OnUserAction(m_ui->GetSettings, &QAbstractButton::clicked, &TGeneralPage::GetSettingsClick);
    OnUserAction(m_ui->About, &QAbstractButton::clicked, &TGeneralPage::AboutClick);
    OnUserAction(m_ui->Detect, &QAbstractButton::clicked, &TGeneralPage::DetectClick);
    OnUserAction(m_ui->SyncRTC, &QAbstractButton::clicked, &TGeneralPage::SyncRTCClick);
    // The callback holds a pointer to this page, so the page has to live as long as the list can
    // send it keys.
    new TKeyUpFilter(m_ui->Support, [this](int key) { SupportKeyUp(m_ui->Support, key); });
}

void TGeneralPage::SupportKeyUp(QListWidget* sender, int key) {
    window_.ExplainSelectedItem(sender, key, SupportHelpTexts);
}

void TGeneralPage::GetSettingsClick() {
    ResetPagesBeforeReading();
    // A printer of another family is refused before anything is read: what it would answer to
    // this family's commands is no reading of it.
    const bool connected = WithPrinter(tr("Get Information"), [this](TDPrinter& printer, Outcome& outcome) {
        // The whole reading is finished before a control is touched; the steps below take the
        // printer's answers from info.
        const PrinterInformation info = ReadPrinterInformation(printer, outcome);
        // Kept as the printer sent it for LastSerial; the name line shows info.serial instead.
        lastSerial_ = info.serialAsSent;
        window_.SetTabShown(m_ui->TabMisc, true);
        m_ui->PInfo->show();
        // Comes before ShowRT37Settings, which sets rows of the same Support list from registers.
        // In a row that had both a feature and a register with a value, the register has the last
        // word.
        ShowFeatures();
        ShowClock(info);
        ShowReaderPages();
        if (printer.NameContainsAny(RT37SetupNames))
            ShowRT37Settings(info);
        // Has to run before the Bluetooth, Wi-Fi and LAN steps: it disables their three groups,
        // and each step enables its own group again when its block was read.
        if (printer.NameContainsAny(KvdSetupNames))
            ShowKvdSetup();
        // Sets the whole name line, to which ShowUniversalReader then appends. The other way round
        // the reader's part would be lost.
        ShowBatteryAndName(info);
        ShowUniversalReader(info);
        ShowGeneralBlock(info);
        ShowBluetoothBlock(info);
        ShowWifiBlock(info);
        ShowLanBlock(info);
        OfferSettingsWrites(info);
    });
    if (connected && printer_.HasFeature(Feature::SmartCardChannel))
        window_.SetTabShown(m_ui->TabSmartCard, true);
    // The logo limits depend on the printer's name, which may have changed with this connection,
    // so a picture on show is converted again.
    if (connected)
        window_.Logo().RedrawLogoPicture();
    // Called on both outcomes, since a successful read must also lift the greying that an earlier
    // failed one left.
    MarkWhatWasRead(connected);
}

namespace {

// Gives, for a speed of 9600, the family's label followed by "at 9600 Bps". The label is passed
// without a length, so it must end in a zero byte. Free functions have no tr of their own and
// borrow that of TMainF.
QString AttemptText(const DetectAttempt& attempt) {
    return TMainF::tr("%1 at %2 Bps")
        .arg(QString::fromLatin1(FamilyLabel(attempt.family).data()))
        .arg(attempt.speed);
}

QString FamilyName(std::uint8_t family) {
    return QString::fromLatin1(FamilyLabel(family).data());
}

// A name that fits no model is selected in the family whose handshake answered it, and said so.
QString UnknownModelText(const DetectedPrinter& found) {
    // Collects the families worth trying by hand; two of them are joined as "A or B" at the end of
    // the sentence.
    QStringList others;
    for (const std::uint8_t family : OtherFamiliesToTry(found))
        others << FamilyName(family);
    return TMainF::tr(
               "Found an unknown model, \"%1\", at %2 Bps; the %3 handshake answered it. If its pages do "
               "not fit it, try %4")
        .arg(QString::fromLatin1(found.name.data(), static_cast<qsizetype>(found.name.size())))
        .arg(found.speed)
        .arg(FamilyName(found.family))
        .arg(others.join(TMainF::tr(" or ")));
}

} // namespace

// The family and speed chosen are tried first: they are the operator's last, or the saved ones.
void TGeneralPage::DetectClick() {
    const QString port = window_.SelectedPort();
    if (port.isEmpty())
        return ShowRefusal(tr("No serial port is selected."));
    const int family = m_ui->Printer->currentIndex();
    const int speedIndex = m_ui->Speed->currentIndex();
    // Stays empty when either list has no selection, which Qt reports as index -1, or when the
    // speed row lies outside SerialSpeeds. The row of the Printer list serves directly as the
    // family code, here and when the result is selected below.
    std::optional<DetectAttempt> preferred;
    if (family >= 0 && speedIndex >= 0 && static_cast<std::size_t>(speedIndex) < SerialSpeeds.size())
        preferred = DetectAttempt{static_cast<std::uint8_t>(family),
                                  SerialSpeeds[static_cast<std::size_t>(speedIndex)]};

    ShowStatus(tr("Detecting the printer on %1...").arg(port), StatusKind::Working);
    TOperationProgress progress(&window_, tr("Detect"));
    const Outcome::Watch shown = progress.Watch();
    // The callbacks refer to locals of this method, so the watch must not be used after it
    // returns.
    DetectWatch watch;
    // The attempts count from 1 while the bar shows how many are finished: the third of eight says
    // "3 of 8" and reports 2 of 8 done. A number of 0 would wrap around in the unsigned
    // subtraction.
    watch.trying = [&](const DetectAttempt& attempt, std::size_t number, std::size_t planned) {
        progress.Say(tr("Trying %1 (%2 of %3)...").arg(AttemptText(attempt)).arg(number).arg(planned));
        shown.progress(number - 1, planned);
    };
    watch.cancelled = shown.cancelled;
    const DetectResult result = DetectPrinter(printer_, port.toStdString(), preferred, watch);
    switch (result.end) {
    case DetectEnd::Found: {
        // The printer may be dereferenced in this case alone; the other ends do not touch it.
        const DetectedPrinter& found = *result.printer;
        SelectItem(*m_ui->Printer, found.family);
        // The position in SerialSpeeds is the row in the Speed list, so both must have the same
        // order. A speed missing from the table would give the row just past its last entry, so
        // the found speed is expected to be one of the table's.
        const auto speed = std::find(SerialSpeeds.begin(), SerialSpeeds.end(), found.speed);
        SelectItem(*m_ui->Speed, static_cast<int>(speed - SerialSpeeds.begin()));
        // Without a model the family is known merely from the handshake that was answered, hence a
        // warning that names alternatives rather than a success.
        if (found.model) {
            ShowStatus(tr("Found %1 at %2 Bps")
                           .arg(QString::fromLatin1(found.model->label.data(), found.model->label.size()))
                           .arg(found.speed),
                       StatusKind::Success);
            break;
        }
        ShowStatus(UnknownModelText(found), StatusKind::Warning);
        break;
    }
    case DetectEnd::NothingFound:
        ShowStatus(tr("No printer found on %1").arg(port), StatusKind::Warning);
        break;
    case DetectEnd::Cancelled:
        ShowStatus(tr("Detect cancelled"), StatusKind::Warning);
        break;
    case DetectEnd::PortFailed:
        window_.ShowConnectionFailure();
        break;
    }
}

// What the page shows after a Get Information that did not reach the printer is the last
// printer's: greyed, and its tip says so, so that it does not read like the printer on the port.
void TGeneralPage::MarkWhatWasRead(bool current) {
    // Disabling the group disables the controls inside it too. An empty tip on success removes the
    // notice of an earlier failure.
    m_ui->PInfo->setEnabled(current);
    m_ui->PInfo->setToolTip(
        current ? QString() : tr("Read from the last printer read; this Get Information read nothing."));
}

void TGeneralPage::ResetPagesBeforeReading() {
    // QComboBox signals a change of row, not a repeated selection. Passing through -1 makes the
    // return to entry 0 below a change even when entry 0 was already selected.
    m_ui->RT37Predefined->setCurrentIndex(-1);
    window_.HideDeviceTabs();
    // The country too: a printer that does not tell its own must not be shown, and written, the
    // last printer's.
    for (QComboBox* list :
         {m_ui->KVD730Intensity, m_ui->KVD730PrintSpeed, m_ui->KVD730SerialSpeed, m_ui->KVD730Codepage,
          m_ui->KVD730Country, m_ui->RT37Intensity, m_ui->RT37SerialSpeed})
        list->setCurrentIndex(-1);
    // Stands until ShowGeneralBlock replaces it with the printer's minutes or marks it as not
    // read.
    ShowNumber(*m_ui->KVD730AutoOffTime, KvdAutoOffAtReset);
    m_ui->RT37Predefined->setCurrentIndex(0);
    for (QLineEdit* field : {m_ui->Track1, m_ui->Track2, m_ui->Track3, m_ui->ScanBarType, m_ui->ScanBarData,
                             m_ui->PrintBarData, m_ui->Reset, m_ui->MFInfo})
        field->clear();
    m_ui->SCSlot->setCurrentIndex(0);
    // Draw the cleared pages before the printer holds the window.
    QCoreApplication::processEvents();
}

// Rows without a feature are skipped and keep their check; ShowRT37Registers may still set them
// from a register. As there, the table's order must be the list's.
void TGeneralPage::ShowFeatures() {
    for (std::size_t row = 0; row < SupportRows.size(); ++row)
        if (const std::optional<Feature> feature = SupportRows[row].feature)
            SetItemChecked(*m_ui->Support, static_cast<int>(row), printer_.HasFeature(*feature));
}

// Hides and clears the clock first, so that a model without one does not show the time of the
// printer read before it.
void TGeneralPage::ShowClock(const PrinterInformation& info) {
    const std::initializer_list<QWidget*> clockControls{m_ui->LRTC, m_ui->RTC, m_ui->SyncRTC};
    for (QWidget* control : clockControls)
        control->hide();
    m_ui->RTC->clear();
    if (!printer_.NameContainsAny(ClockModelNames))
        return;
    for (QWidget* control : clockControls)
        control->show();
    m_ui->RTC->setText(Text(Shown(info.clock, ClockText)));
}

// The barcode tab appears whatever the features are; a missing reader merely disables its scan
// button. The magnetic card tab is not hidden here, which relies on the reset having hidden the
// device tabs.
void TGeneralPage::ShowReaderPages() {
    if (printer_.HasFeature(Feature::MagStripeReader))
        window_.SetTabShown(m_ui->TabMSR, true);
    m_ui->ScanBarcode->setEnabled(printer_.HasFeature(Feature::BarcodeReader));
    window_.SetTabShown(m_ui->TabBarcode, true);
}

void TGeneralPage::ShowRT37Settings(const PrinterInformation& info) {
    window_.SetTabShown(m_ui->TabSetupRT37, true);
    // The registers come first, so that UpdateRT37Items runs on a list that already holds this
    // printer's checks.
    ShowRT37Registers(info);
    window_.Setup().UpdateRT37Items();
    ShowRT37AutoOff(info);
    // The density is not taken from the reading: the list is put at a fixed entry after each
    // connection.
    m_ui->RT37Intensity->setCurrentIndex(DensityAfterConnect);
    // Shows the speed chosen on the General page, not a value read. The row is copied as it is, so
    // both lists must offer the speeds in the same order.
    m_ui->RT37SerialSpeed->setCurrentIndex(m_ui->Speed->currentIndex());
}

void TGeneralPage::ShowRT37Registers(const PrinterInformation& info) {
    ShowRegisterRows(*m_ui->Support, SupportRows, info);
    ShowRegisterRows(*m_ui->RT37Setup, RT37OptionRows, info);
    const bool scannerFirmware = printer_.FirmwareVersion() >= RT37ScannerFirmware;
    m_ui->RT37BarcodeType->setEnabled(scannerFirmware);
    // No selection stands for an engine asked and not answered. If the register was not asked for,
    // the list keeps its entry.
    if (RegisterNotRead(info, RegisterBarcodeEngine))
        m_ui->RT37BarcodeType->setCurrentIndex(-1);
    // The register holds an engine code, not a row: a code found in the third table entry selects
    // row 2. An unknown code leaves the selection alone.
    if (const std::optional<int> engine = info.Register(RegisterBarcodeEngine)) {
        const auto* known =
            std::find_if(BarcodeEngines.begin(), BarcodeEngines.end(),
                         [engine](const BarcodeEngine& entry) { return entry.code == *engine; });
        if (known != BarcodeEngines.end())
            m_ui->RT37BarcodeType->setCurrentIndex(static_cast<int>(known - BarcodeEngines.begin()));
    }

    // The reset left entry 0 selected, which would otherwise read as an answer of profile 0.
    if (RegisterNotRead(info, RegisterProfile))
        m_ui->RT37Predefined->setCurrentIndex(-1);
    // Here the register's value is itself the row. With four entries, 3 selects the last, while 4
    // is ignored and entry 0 from the reset remains.
    if (const std::optional<int> profile = info.Register(RegisterProfile);
        profile && *profile < m_ui->RT37Predefined->count())
        m_ui->RT37Predefined->setCurrentIndex(*profile);
}

// Firmware below the limit has fixed times, shown in read-only fields on a window-coloured
// background. Both states are set explicitly because the same fields serve the next printer, which
// may have newer firmware.
void TGeneralPage::ShowRT37AutoOff(const PrinterInformation& info) {
    const bool offered = printer_.FirmwareVersion() >= RT37AutoOffFirmware;
    for (QSpinBox* field : {m_ui->RT37AutoOffTime, m_ui->RT37AutoOffUSB}) {
        field->setReadOnly(!offered);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base,
                         offered ? QColor(Qt::white) : palette.color(QPalette::Inactive, QPalette::Window));
        field->setPalette(palette);
    }
    if (!offered) {
        ShowNumber(*m_ui->RT37AutoOffTime, RT37FixedAutoOffSeconds);
        ShowNumber(*m_ui->RT37AutoOffUSB, RT37FixedUsbAutoOffSeconds);
        return;
    }
    // Seconds the printer did not tell are not shown as 0, nor as the last printer's.
    const auto seconds = [&info](QSpinBox& field, int high, int low) {
        const std::optional<int> highByte = info.Register(high);
        const std::optional<int> lowByte = info.Register(low);
        // Two one-byte registers make up the time: 1 and 44 give 1 * 256 + 44 = 300 seconds. Both
        // are required, as the low byte alone would show a believable but wrong 44. If neither was
        // asked for, the field stays as it is.
        if (highByte && lowByte)
            ShowNumber(field, *highByte * 256 + *lowByte);
        else if (RegisterNotRead(info, high) || RegisterNotRead(info, low))
            ShowNotRead(field);
    };
    seconds(*m_ui->RT37AutoOffTime, RegisterAutoOffHigh, RegisterAutoOffLow);
    seconds(*m_ui->RT37AutoOffUSB, RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow);
}

void TGeneralPage::ShowKvdSetup() {
    window_.SetTabShown(m_ui->TabSetupKVD730, true);
    for (QWidget* group : std::initializer_list<QWidget*>{m_ui->GKVD730LAN, m_ui->GKVD730BT, m_ui->GKVD730WF})
        group->setEnabled(false);
    // Row 3 shows the feature three after Switch1, so the switch enumerators must be consecutive
    // and in the order of the list.
    for (int sw = 0; sw < KvdSwitchCount; ++sw)
        SetItemChecked(*m_ui->KVD730Setup, sw,
                       printer_.HasFeature(static_cast<Feature>(static_cast<int>(Feature::Switch1) + sw)));
    m_ui->KVD730SerialSpeed->setCurrentIndex(m_ui->Speed->currentIndex());
}

void TGeneralPage::ShowBatteryAndName(const PrinterInformation& info) {
    // Stands unless both voltages were read: the text needs the first, and the charge is worked
    // out from the second according to the printer's family.
    QString battery = Text(std::string(NotReadText));
    if (info.voltage.value && info.chargeVoltage.value)
        battery = Text(
            BatteryText(*info.voltage.value, ChargeOf(printer_.PrinterFamily(), *info.chargeVoltage.value)));
    m_ui->Battery->setText(battery);
    const QString serial = Text(Shown(info.serial, AsItIs));
    // The arguments go in with a single call, which replaces the markers in one pass; a name or
    // serial containing "%1" is therefore not expanded.
    m_ui->Name->setText(
        tr("%1 ver %2 Serial: %3")
            .arg(Text(printer_.PrinterName()), Text(VersionText(printer_.FirmwareVersion())), serial));
}

// The name line takes whatever text the reading yields, but the Mifare tab and the reader's
// controls need an actual answer, so text and value are tested separately.
void TGeneralPage::ShowUniversalReader(const PrinterInformation& info) {
    const QString reader = Text(Shown(info.universalReader, AsItIs));
    if (!reader.isEmpty())
        m_ui->Name->setText(tr("%1 UR: %2").arg(m_ui->Name->text(), reader));
    if (!info.universalReader.value)
        return;
    window_.SetTabShown(m_ui->TabMifare, true);
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui->URLed, m_ui->URGetInfo, m_ui->URInfo})
        control->show();
}

void TGeneralPage::ShowGeneralBlock(const PrinterInformation& info) {
    // The reset has already emptied the lists of this block, while the auto-off field holds a
    // preset number that would look like an answer. An unasked block leaves that preset in place.
    if (NotRead(info.general))
        ShowNotRead(*m_ui->KVD730AutoOffTime);
    if (!info.general.value)
        return;
    const GeneralBlockFields& general = *info.general.value;
    SelectItem(*m_ui->KVD730Country, general.country);
    SelectItem(*m_ui->KVD730Codepage, general.codePage);
    SelectItem(*m_ui->KVD730Intensity, general.density);
    SelectItem(*m_ui->KVD730PrintSpeed, general.printSpeed);
    ShowNumber(*m_ui->KVD730AutoOffTime, general.autoOffMinutes);
}

// Without a block the group stays disabled from ShowKvdSetup, and its fields may still hold an
// earlier printer's values.
void TGeneralPage::ShowBluetoothBlock(const PrinterInformation& info) {
    if (!info.bluetooth.value)
        return;
    const BluetoothBlockFields& bluetooth = *info.bluetooth.value;
    m_ui->GKVD730BT->setEnabled(true);
    m_ui->KVD730SavePair->setChecked(bluetooth.savePairing);
    m_ui->KVD730Pair->setText(Text(bluetooth.key));
    m_ui->KVD730BTName->setText(Text(bluetooth.name));
}

// A block can arrive with single fields missing. Apply then leaves those controls as they were,
// even though the group is enabled.
void TGeneralPage::ShowWifiBlock(const PrinterInformation& info) {
    if (!info.wifi.value)
        return;
    const WifiBlockFields& wifi = *info.wifi.value;
    m_ui->GKVD730WF->setEnabled(true);
    Apply(*m_ui->KVD730WFAddress, wifi.address);
    Apply(*m_ui->KVD730WFMask, wifi.mask);
    // Tests whether the field is present, not whether DHCP is on: a present false has to clear the
    // check box.
    if (wifi.dhcp)
        m_ui->KVD730WFDHCP->setChecked(*wifi.dhcp);
    Apply(*m_ui->KVD730WFPort, wifi.port);
    Apply(*m_ui->KVD730WFNetworkMode, wifi.mode);
    Apply(*m_ui->KVD730WFIBSSChannel, wifi.channel);
    Apply(*m_ui->KVD730WFSSID, wifi.ssid);
    Apply(*m_ui->KVD730WFSecurity, wifi.security);
    Apply(*m_ui->KVD730WFKeyIndex, wifi.keyIndex);
    Apply(*m_ui->KVD730WFPassword, wifi.password);
}

void TGeneralPage::ShowLanBlock(const PrinterInformation& info) {
    if (!info.lan.value)
        return;
    const LanBlockFields& lan = *info.lan.value;
    m_ui->GKVD730LAN->setEnabled(true);
    Apply(*m_ui->KVD730LANAddress, lan.address);
    Apply(*m_ui->KVD730LANMask, lan.mask);
    Apply(*m_ui->KVD730LANGateway, lan.gateway);
    Apply(*m_ui->KVD730LANPort, lan.port);
    Apply(*m_ui->KVD730LANMAC, lan.mac);
}

// A page that shows a setting the printer did not answer for writes nothing until a complete
// read: Set Settings would store what the field happens to hold, Save Settings keep it as the
// printer's.
void TGeneralPage::OfferSettingsWrites(const PrinterInformation& info) {
    // Only registers asked and not answered count. One such register among twenty withholds both
    // RT37 buttons, while an empty map counts as fully read and leaves them enabled.
    const bool rt37Read = std::none_of(info.registers.begin(), info.registers.end(),
                                       [](const auto& entry) { return NotRead(entry.second); });
    OfferWrites({m_ui->RT37SetSettings, m_ui->RT37SaveSettings}, rt37Read);
    // Just the general block decides here. Bluetooth, Wi-Fi and LAN blocks that were not read keep
    // their groups disabled instead.
    OfferWrites({m_ui->KVD730SetSettings, m_ui->KVD730SaveSettings}, !NotRead(info.general));
}

// Keeps each button's original tip in a dynamic property on the first call. Without it a second
// incomplete read would append the notice to a tip that already has it, and a complete read could
// not restore the original.
void TGeneralPage::OfferWrites(std::initializer_list<QAbstractButton*> buttons, bool everythingRead) {
    const char* const OwnTip = "ownToolTip";
    for (QAbstractButton* button : buttons) {
        // An empty tip is still stored as a valid value, so this happens once for each button,
        // even one without a tip.
        if (!button->property(OwnTip).isValid())
            button->setProperty(OwnTip, button->toolTip());
        const QString own = button->property(OwnTip).toString();
        const QString notRead = tr("Not every setting of this page was read: Get Information again before "
                                   "writing them.");
        button->setEnabled(everythingRead);
        // A complete read restores the original tip. Otherwise the notice stands alone, or on a
        // new line below a tip that is not empty.
        button->setToolTip(everythingRead  ? own
                           : own.isEmpty() ? notRead
                                           : own + QLatin1Char('\n') + notRead);
    }
}

// What a bug report or a question to the vendor needs: the program's version and the Qt it runs
// on, with the terms it comes under.
void TGeneralPage::AboutClick() {
    // qVersion tells the Qt library loaded at run time and QT_VERSION_STR the one compiled
    // against; they can differ where the libraries were replaced. QUILLSET_VERSION must be defined
    // as a string literal.
    const QString text =
        tr("<p><b>Quillset %1</b></p>"
           "<p>Configuration and test utility for portable receipt printers.</p>"
           "<p>Runs on Qt %2 (built with Qt %3).</p>"
           "<p>Copyright 2026 Tarvic Ltd. All rights reserved. Quillset may be used with the printers it is "
           "made for; it may not be redistributed or modified without the written permission of Tarvic "
           "Ltd.</p>"
           "<p>Qt is used under the GNU Lesser General Public License, version 3.</p>")
            .arg(QStringLiteral(QUILLSET_VERSION), QString::fromLatin1(qVersion()),
                 QStringLiteral(QT_VERSION_STR));
    ShowMessage(&window_, text, MessageKind::About);
}

void TGeneralPage::SyncRTCClick() {
    WithPrinter(tr("Synchronize Clock"), [this](TDPrinter& printer, Outcome& outcome) {
        // Taken inside the callback, after the connection is made, so that the time spent
        // connecting does not make the clock late.
        const TDPrinter::ClockTime now = TDPrinter::ClockTime::Of(WallTimeNow());
        if (!outcome.Command("the clock", [&] { return printer.SetClock(now); }))
            return;
        // The clock is read back and shown instead of the time sent, so the field tells what the
        // printer holds. Without an answer the field keeps its earlier text.
        Reading<TDPrinter::ClockTime> clock;
        outcome.Read("the clock after setting", clock,
                     [&](TDPrinter::ClockTime& time) { return printer.ReadClock(time); });
        if (clock.value)
            m_ui->RTC->setText(QString::fromStdString(ClockText(*clock.value)));
    });
}

} // namespace quillset
