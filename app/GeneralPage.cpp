// The General page: Get Information reads what the printer offers, fills the General page and
// the setup page of its family, and shows the pages that fit it.
#include "app/Controls.h"
#include "app/Mainform.h"
#include "app/RT37Options.h"
#include "driver/InformationTables.h"
#include "driver/SettingsBlocks.h"
#include "ui_Mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace quillset {

namespace {

// Rows of the Support list.
enum SupportRow : int {
    SupportScannerDetected = 13,
    SupportScannerInited = 14,
    SupportBitImage = 15,
    SupportFont = 16,
};

// The feature bit behind each row of the Support list that the identification decides.
constexpr std::array<std::pair<int, Feature>, 12> SupportFeatures{{
    {0, Feature::MagStripeReader},
    {1, Feature::MagStripe3Track},
    {2, Feature::BarcodeReader},
    {3, Feature::FirmwareUpgrade},
    {4, Feature::IrDA},
    {5, Feature::Bluetooth},
    {6, Feature::UsbA},
    {7, Feature::UsbB},
    {8, Feature::Katakana},
    // Row 9, "Kanji Symbols Support", has no feature bit and keeps whatever it showed.
    {10, Feature::Korean},
    {11, Feature::Fahrenheit},
    {12, Feature::BlackMarks},
}};

// Both the rows of the KVD730Setup list and the run of consecutive features that starts at
// Feature::Switch1; ShowKvdSetup walks the two together.
constexpr int KvdSwitchCount = 10;

// The KVD auto-off time shown until the printer tells its own.
constexpr int KvdAutoOffAtReset = 10;

// The Name text: the firmware version as three digits, so 95 reads "095".
QString VersionText(unsigned version) {
    return QStringLiteral("%1%2").arg(version / 100).arg(version % 100, 2, 10, QLatin1Char('0'));
}

// ABCDEFGHIJKLM reads ABC-DEFGHI-JK-LM. A shorter serial keeps the groups it fills, so nothing
// past its end is shown.
QString GroupedSerial(const QString& serial) {
    constexpr std::array<int, 4> GroupSizes{3, 6, 2, 2};
    QStringList groups;
    int start = 0;
    for (const int size : GroupSizes) {
        if (start >= serial.size())
            break;
        groups << serial.mid(start, size);
        start += size;
    }
    return groups.join(QLatin1Char('-'));
}

QString ClockText(const TDPrinter::ClockTime& clock) {
    return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", clock.year, clock.month, clock.day, clock.hour,
                             clock.minute, clock.second);
}

QString BatteryText(int voltage, int percent) {
    return TMainF::tr("%1.%2V, %3% remains").arg(voltage / 10).arg(voltage % 10).arg(percent);
}

// Latin-1 maps each byte to one character, so no byte from the printer can fail to decode. The
// explicit length keeps text after an embedded zero byte.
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
    // Returning here keeps an absent field apart from an empty one, which goes on and sets the
    // minimum.
    if (!value)
        return;
    bool isNumber = false;
    const int number = Text(*value).toInt(&isNumber);
    // The value is set before the text is cleared, because setValue writes its own text into the
    // field. "9100" shows 9100 if the range allows it; "" leaves value() at the minimum with
    // nothing shown, and so does text that is not a number.
    field.setValue(isNumber ? number : field.minimum());
    if (!isNumber)
        field.clear();
}

// For fields already decoded to a number, which have no empty form; setValue pulls a number
// outside the range to the nearest limit.
void Apply(QSpinBox& field, const std::optional<int>& value) {
    if (value)
        field.setValue(*value);
}

void Apply(QComboBox& list, const std::optional<int>& index) {
    if (index)
        SelectItem(list, *index);
}

} // namespace

void TMainF::GetSettingsClick() {
    ResetPagesBeforeReading();
    const bool connected = WithPrinter([this](TDPrinter& printer) {
        SetTabShown(m_ui->TabMisc, true);
        m_ui->PInfo->show();
        ShowFeatures();
        ReadClock();
        ShowReaderPages();
        if (printer.NameContainsAny(RT37SetupNames))
            ReadRT37Settings();
        if (printer.NameContainsAny(KvdSetupNames))
            ShowKvdSetup();
        ShowBatteryAndName();
        ReadUniversalReader();
        ReadGeneralBlock();
        ReadBluetoothBlock();
        ReadWifiBlock();
        ReadLanBlock();
        return Completion::Report;
    });
    if (connected && printer_.HasFeature(Feature::SmartCardChannel))
        SetTabShown(m_ui->TabSmartCard, true);
    if (connected)
        RedrawLogoPicture();
}

void TMainF::ResetPagesBeforeReading() {
    m_ui->RT37Predefined->setCurrentIndex(-1);
    HideDeviceTabs();
    for (QComboBox* list : {m_ui->KVD730Intensity, m_ui->KVD730PrintSpeed, m_ui->KVD730SerialSpeed,
                            m_ui->KVD730Codepage, m_ui->RT37Intensity, m_ui->RT37SerialSpeed})
        list->setCurrentIndex(-1);
    m_ui->KVD730AutoOffTime->setValue(KvdAutoOffAtReset);
    m_ui->RT37Predefined->setCurrentIndex(0);
    for (QLineEdit* field : {m_ui->Track1, m_ui->Track2, m_ui->Track3, m_ui->ScanBarType, m_ui->ScanBarData,
                             m_ui->PrintBarData, m_ui->Reset, m_ui->MFInfo})
        field->clear();
    m_ui->SCSlot->setCurrentIndex(0);
    // Draw the cleared pages before the printer holds the window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainF::ShowFeatures() {
    for (const auto& [row, feature] : SupportFeatures)
        SetItemChecked(*m_ui->Support, row, printer_.HasFeature(feature));
}

void TMainF::ReadClock() {
    const std::initializer_list<QWidget*> clockControls{m_ui->LRTC, m_ui->RTC, m_ui->SyncRTC};
    for (QWidget* control : clockControls)
        control->hide();
    m_ui->RTC->clear();
    if (!printer_.NameContainsAny(ClockModelNames))
        return;
    for (QWidget* control : clockControls)
        control->show();
    TDPrinter::ClockTime clock;
    if (printer_.ReadClock(clock))
        m_ui->RTC->setText(ClockText(clock));
}

void TMainF::ShowReaderPages() {
    if (printer_.HasFeature(Feature::MagStripeReader))
        SetTabShown(m_ui->TabMSR, true);
    // The barcode page is shown for every printer, and only its scan button depends on a reader.
    // The card page above appears only with its reader.
    m_ui->ScanBarcode->setEnabled(printer_.HasFeature(Feature::BarcodeReader));
    SetTabShown(m_ui->TabBarcode, true);
}

void TMainF::ReadRT37Settings() {
    SetTabShown(m_ui->TabSetupRT37, true);
    ReadRT37Registers();
    UpdateRT37Items();
    ReadRT37AutoOff();
    m_ui->RT37Intensity->setCurrentIndex(DensityAfterConnect);
    m_ui->RT37SerialSpeed->setCurrentIndex(m_ui->Speed->currentIndex());
}

void TMainF::ReadRT37Registers() {
    QListWidget& support = *m_ui->Support;
    QListWidget& options = *m_ui->RT37Setup;
    const bool scannerFirmware = printer_.FirmwareVersion() >= RT37ScannerFirmware;
    const auto read = [this](int number) { return printer_.ReadRegister(number); };
    const auto bit = [](int value, int number) { return ((value >> number) & 1) != 0; };

    if (const int scanner = scannerFirmware ? read(RegisterScanner) : -1; scanner >= 0) {
        SetItemChecked(support, SupportScannerDetected, bit(scanner, 0));
        SetItemChecked(support, SupportScannerInited, bit(scanner, 1));
    }
    if (const int sound = read(RegisterSound); sound >= 0) {
        SetItemChecked(options, OptionSound, bit(sound, 0));
        for (int beep = OptionFirstBeep; beep <= OptionLastBeep; ++beep)
            SetItemChecked(options, beep, !bit(sound, beep));
    }
    if (const int image = read(RegisterBitImage); image >= 0)
        SetItemChecked(support, SupportBitImage, image != 0);
    if (const int font = read(RegisterFont); font >= 0)
        SetItemChecked(support, SupportFont, font != 0);
    if (const int raw = read(RegisterRawAutoactive); raw >= 0)
        SetItemChecked(options, OptionRawAutoactive, raw != 0);
    if (const int protocol = read(RegisterProtocolAutoactive); protocol >= 0)
        SetItemChecked(options, OptionProtocolAutoactive, protocol != 0);

    m_ui->RT37BarcodeType->setEnabled(scannerFirmware);
    if (scannerFirmware) {
        const int engine = read(RegisterBarcodeEngine);
        const auto* known =
            std::find_if(BarcodeEngines.begin(), BarcodeEngines.end(),
                         [engine](const BarcodeEngine& entry) { return entry.code == engine; });
        if (known != BarcodeEngines.end())
            m_ui->RT37BarcodeType->setCurrentIndex(static_cast<int>(known - BarcodeEngines.begin()));
    }

    if (const int usbA = read(RegisterUsbA); usbA >= 0) {
        for (int number = 0; number < 4; ++number)
            SetItemChecked(options, OptionUsbA + number, bit(usbA, number));
        SetItemChecked(options, OptionUsbALast, bit(usbA, 7));
    }
    if (const int usbB = read(RegisterUsbB); usbB >= 0)
        for (int number = 0; number < 4; ++number)
            SetItemChecked(options, OptionUsbB + number, bit(usbB, number));

    if (const int profile = read(RegisterProfile); profile >= 0 && profile < m_ui->RT37Predefined->count())
        m_ui->RT37Predefined->setCurrentIndex(profile);
}

void TMainF::ReadRT37AutoOff() {
    const bool offered = printer_.FirmwareVersion() >= RT37AutoOffFirmware;
    for (QSpinBox* field : {m_ui->RT37AutoOffTime, m_ui->RT37AutoOffUSB}) {
        field->setReadOnly(!offered);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Base,
                         offered ? QColor(Qt::white) : palette.color(QPalette::Inactive, QPalette::Window));
        field->setPalette(palette);
    }
    if (!offered) {
        m_ui->RT37AutoOffTime->setValue(RT37FixedAutoOffSeconds);
        m_ui->RT37AutoOffUSB->setValue(RT37FixedUsbAutoOffSeconds);
        return;
    }
    // A register that fails reads as -1, which the field's range turns into 0.
    const auto seconds = [this](int high, int low) {
        return printer_.ReadRegister(high) * 256 + printer_.ReadRegister(low);
    };
    m_ui->RT37AutoOffTime->setValue(seconds(RegisterAutoOffHigh, RegisterAutoOffLow));
    m_ui->RT37AutoOffUSB->setValue(seconds(RegisterUsbAutoOffHigh, RegisterUsbAutoOffLow));
}

void TMainF::ShowKvdSetup() {
    SetTabShown(m_ui->TabSetupKVD730, true);
    // Disabled until the matching block turns out to have been read; the block methods run after
    // this one and enable their own group.
    for (QWidget* group : std::initializer_list<QWidget*>{m_ui->GKVD730LAN, m_ui->GKVD730BT, m_ui->GKVD730WF})
        group->setEnabled(false);
    // Relies on the switch features having consecutive values: row 0 asks for Switch1, row 9 for
    // the value nine above it.
    for (int sw = 0; sw < KvdSwitchCount; ++sw)
        SetItemChecked(*m_ui->KVD730Setup, sw,
                       printer_.HasFeature(static_cast<Feature>(static_cast<int>(Feature::Switch1) + sw)));
    m_ui->KVD730SerialSpeed->setCurrentIndex(m_ui->Speed->currentIndex());
}

void TMainF::ShowBatteryAndName() {
    const int voltage = printer_.ReadInfo(InfoVoltage);
    const int percent = printer_.ReadInfo(InfoBatteryPercent);
    if (voltage >= 0 && percent >= 0)
        m_ui->Battery->setText(BatteryText(voltage, percent));

    std::string serial;
    QString serialText;
    if (printer_.ReadSerial(serial))
        serialText = GroupedSerial(Text(serial));
    else if (printer_.ReadShortSerial(serial))
        serialText = Text(serial);
    const QString version = VersionText(printer_.FirmwareVersion());
    m_ui->Name->setText(tr("%1 ver %2 Serial: %3").arg(Text(printer_.PrinterName()), version, serialText));
}

void TMainF::ReadUniversalReader() {
    if (!printer_.HasFeature(Feature::ContactlessChannel))
        return;
    std::array<char, TDPrinter::UrInfoTextSize> info{};
    if (!printer_.UrOpenInfo(info.data(), info.size()))
        return;
    m_ui->Name->setText(tr("%1 UR: %2").arg(m_ui->Name->text(), QString::fromStdString(TDPrinter::UrReaderName(info.data()))));
    printer_.UrClose();
    SetTabShown(m_ui->TabMifare, true);
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui->URLed, m_ui->URGetInfo, m_ui->URInfo})
        control->show();
}

void TMainF::ReadGeneralBlock() {
    std::string block;
    if (!printer_.SettingsBlockOffered(GeneralBlock) || !printer_.ReadSettingsBlock(GeneralBlock, block))
        return;
    const GeneralBlockFields general = ParseGeneralBlock(block, printer_.PrinterName());
    SelectItem(*m_ui->KVD730Country, general.country);
    SelectItem(*m_ui->KVD730Codepage, general.codePage);
    SelectItem(*m_ui->KVD730Intensity, general.density);
    SelectItem(*m_ui->KVD730PrintSpeed, general.printSpeed);
    m_ui->KVD730AutoOffTime->setValue(general.autoOffMinutes);
}

void TMainF::ReadBluetoothBlock() {
    std::string block;
    if (!printer_.SettingsBlockOffered(BluetoothBlock) || !printer_.ReadSettingsBlock(BluetoothBlock, block))
        return;
    const BluetoothBlockFields bluetooth = ParseBluetoothBlock(block);
    m_ui->GKVD730BT->setEnabled(true);
    m_ui->KVD730SavePair->setChecked(bluetooth.savePairing);
    m_ui->KVD730Pair->setText(Text(bluetooth.key));
    m_ui->KVD730BTName->setText(Text(bluetooth.name));
}

void TMainF::ReadWifiBlock() {
    std::string block;
    if (!printer_.SettingsBlockOffered(WifiBlock) || !printer_.ReadSettingsBlock(WifiBlock, block))
        return;
    const WifiBlockFields wifi = ParseWifiBlock(block);
    m_ui->GKVD730WF->setEnabled(true);
    Apply(*m_ui->KVD730WFAddress, wifi.address);
    Apply(*m_ui->KVD730WFMask, wifi.mask);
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

void TMainF::ReadLanBlock() {
    std::string block;
    if (!printer_.SettingsBlockOffered(LanBlock) || !printer_.ReadSettingsBlock(LanBlock, block))
        return;
    const LanBlockFields lan = ParseLanBlock(block);
    m_ui->GKVD730LAN->setEnabled(true);
    Apply(*m_ui->KVD730LANAddress, lan.address);
    Apply(*m_ui->KVD730LANMask, lan.mask);
    Apply(*m_ui->KVD730LANGateway, lan.gateway);
    Apply(*m_ui->KVD730LANPort, lan.port);
    Apply(*m_ui->KVD730LANMAC, lan.mac);
}

void TMainF::UpdateRT37Items() {
    QListWidget& options = *m_ui->RT37Setup;
    const auto enableRange = [&](int first, int last, bool enabled) {
        // Both ends are included, so a single row is given as the same first and last.
        for (int row = first; row <= last; ++row)
            SetItemEnabled(options, row, enabled);
    };
    enableRange(OptionFirstBeep, OptionLastBeep, ItemChecked(options, OptionSound));
    // Raw mode is closed off while protocol mode is checked; the protocol row itself is not
    // touched here, so it can still be unchecked.
    enableRange(OptionRawAutoactive, OptionRawAutoactive, !ItemChecked(options, OptionProtocolAutoactive));
    // Starts one past the controller's own row, which has to stay usable to switch the controller
    // on again.
    enableRange(OptionUsbA + 1, OptionUsbALast, ItemChecked(options, OptionUsbA));
    enableRange(OptionUsbB + 1, OptionUsbBLast, ItemChecked(options, OptionUsbB));
}

} // namespace quillset
