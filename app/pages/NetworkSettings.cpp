// The WiFi, LAN and Bluetooth groups of the KVD Setup page.
#include "app/MessageBox.h"
#include "app/pages/SetupPages.h"
#include "driver/InformationTables.h"
#include "driver/PrinterText.h"
#include "driver/SettingSteps.h"
#include "driver/SettingsCommands.h"
#include "ui_Mainform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <algorithm>

namespace quillset {

namespace {

constexpr int AddressGroupMax = 255;

// Every group must fit its byte: taking only the low bits would send another address than the
// one the operator sees.
bool GroupsFitInBytes(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (auto groups = digits.globalMatch(text); groups.hasNext();) {
        bool isNumber = false;
        const int value = groups.next().captured().toInt(&isNumber);
        if (!isNumber || value > AddressGroupMax)
            return false;
    }
    return true;
}

std::optional<IpAddress> EncodedAddress(const QLineEdit& edit) {
    const QString text = edit.text();
    if (!GroupsFitInBytes(text))
        return std::nullopt;
    return ParseAddress(text.toStdString());
}

// The printer tells fields apart by bytes below a blank, so a text holding one (pasted from
// elsewhere) would start a field of its own.
bool HasControlCharacters(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

std::string SingleByteText(const QString& text) {
    return text.toLatin1().toStdString();
}

} // namespace

void TSetupPages::ConnectNetworkHandlers() {
    OnUserAction(m_ui->KVD730WFApply, &QAbstractButton::clicked, &TSetupPages::KVD730WFApplyClick);
    OnUserAction(m_ui->KVD730LANApply, &QAbstractButton::clicked, &TSetupPages::KVD730LANApplyClick);
    OnUserAction(m_ui->KVD730BTApply, &QAbstractButton::clicked, &TSetupPages::KVD730BTApplyClick);
}

// What the operator entered is checked before the port is opened, so a message box never sits
// over a port held open, and a refusal says on the status line that nothing was sent.
std::optional<IpAddress> TSetupPages::CheckedAddress(const QLineEdit& edit, const QString& invalidMessage) {
    std::optional<IpAddress> address = EncodedAddress(edit);
    if (!address) {
        ShowMessage(&window_, invalidMessage, MessageKind::Error);
        ShowRefusal(invalidMessage);
    }
    return address;
}

std::optional<std::string> TSetupPages::CheckedText(const QLineEdit& edit, const QString& fieldName) {
    if (HasControlCharacters(edit.text())) {
        const QString message = tr("%1 must not contain control characters").arg(fieldName);
        ShowMessage(&window_, message, MessageKind::Error);
        ShowRefusal(message);
        return std::nullopt;
    }
    return SingleByteText(edit.text());
}

void TSetupPages::KVD730WFApplyClick() {
    const std::optional<WifiSettings> settings = EnteredWifiSettings();
    if (!settings)
        return;
    WithPrinter(tr("WiFi Settings"), [&settings](TDPrinter& printer, Outcome& outcome) {
        RunSteps(outcome, WifiSteps(printer, *settings));
    });
}

// Only the first invalid field is reported.
std::optional<WifiSettings> TSetupPages::EnteredWifiSettings() {
    WifiSettings settings;
    const std::optional<IpAddress> address =
        CheckedAddress(*m_ui->KVD730WFAddress, tr("IP Address is invalid"));
    if (!address)
        return std::nullopt;
    const std::optional<IpAddress> mask = CheckedAddress(*m_ui->KVD730WFMask, tr("Mask is invalid"));
    if (!mask)
        return std::nullopt;
    const std::optional<std::string> ssid = CheckedText(*m_ui->KVD730WFSSID, tr("Network SSID"));
    if (!ssid)
        return std::nullopt;
    const std::optional<std::string> password = CheckedText(*m_ui->KVD730WFPassword, tr("Password"));
    if (!password)
        return std::nullopt;
    settings.address = *address;
    settings.mask = *mask;
    settings.dhcp = m_ui->KVD730WFDHCP->isChecked();
    settings.port = static_cast<std::uint16_t>(m_ui->KVD730WFPort->value());
    settings.mode = std::max(0, m_ui->KVD730WFNetworkMode->currentIndex());
    settings.channel = m_ui->KVD730WFIBSSChannel->value();
    settings.ssid = *ssid;
    settings.security = std::max(0, m_ui->KVD730WFSecurity->currentIndex());
    settings.keyIndex = m_ui->KVD730WFKeyIndex->value();
    settings.password = *password;
    return settings;
}

void TSetupPages::KVD730LANApplyClick() {
    const std::optional<LanSettings> settings = EnteredLanSettings();
    if (!settings)
        return;
    WithPrinter(tr("LAN Settings"), [&settings](TDPrinter& printer, Outcome& outcome) {
        RunSteps(outcome, LanSteps(printer, *settings));
    });
}

std::optional<LanSettings> TSetupPages::EnteredLanSettings() {
    const std::optional<IpAddress> address =
        CheckedAddress(*m_ui->KVD730LANAddress, tr("IP Address is invalid"));
    if (!address)
        return std::nullopt;
    const std::optional<IpAddress> mask = CheckedAddress(*m_ui->KVD730LANMask, tr("Mask is invalid"));
    if (!mask)
        return std::nullopt;
    const std::optional<IpAddress> gateway =
        CheckedAddress(*m_ui->KVD730LANGateway, tr("Gateway is invalid"));
    if (!gateway)
        return std::nullopt;
    return LanSettings{*address, *mask, *gateway, static_cast<std::uint16_t>(m_ui->KVD730LANPort->value())};
}

// The device name is checked with the key, whether or not this printer's firmware takes it:
// a name holding control characters is wrong for any printer.
void TSetupPages::KVD730BTApplyClick() {
    const std::optional<std::string> key = CheckedText(*m_ui->KVD730Pair, tr("Pairing Key"));
    if (!key)
        return;
    const std::optional<std::string> name = CheckedText(*m_ui->KVD730BTName, tr("Device Name"));
    if (!name)
        return;
    const BluetoothWrite write{m_ui->KVD730SavePair->isChecked(), *key, *name};
    WithPrinter(tr("Bluetooth Settings"), [&](TDPrinter& printer, Outcome& outcome) {
        RunSteps(outcome, BluetoothSteps(printer, write));
    });
}

} // namespace quillset
