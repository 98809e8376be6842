#include "app/ModemPreferences.h"

#include "link/SerialDevice.h"
#include "modem/ModemSettings.h"
#include "preferences/PreferenceValues.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

namespace quillset {

namespace {

QString DefaultDevice(int portNumber) {
    return QString::fromStdString(modem::DefaultModemDevice(portNumber));
}

// The path the port layer opens for the name: under /dev on Linux, "\\.\COMn" on Windows.
QString DevicePath(const QString& device) {
    return QString::fromStdString(PortPath(device.toStdString()));
}

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void Show(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}

} // namespace

TModemPreferences::TModemPreferences(QWidget* parent)
    : QGroupBox(tr("GPRS settings"), parent), serverPort_(modem::TestServerPort) {
    setObjectName(QStringLiteral("GPRSSettings"));
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    // The port number goes in twice, for the caption and for the default device, while the label
    // is handed back through the last argument.
    connectDevice_ = AddDeviceRow(0, tr("Connect port %1 device:").arg(modem::ConnectPortNumber),
                                  "GPRSConnectDevice", modem::ConnectPortNumber, connectDeviceShown_);
    ftpDevice_ = AddDeviceRow(1, tr("FTP port %1 device:").arg(modem::FtpPortNumber), "GPRSFtpDevice",
                              modem::FtpPortNumber, ftpDeviceShown_);
    accessPointName_ = AddRow(2, tr("Access point name:"), "GPRSAccessPoint");
    userName_ = AddRow(3, tr("User name:"), "GPRSUserName");
    password_ = AddRow(4, tr("Password:"), "GPRSPassword");
    server_ = AddRow(5, tr("Test server:"), "GPRSServer");
    ftpPassword_ = AddRow(6, tr("FTP password:"), "GPRSFtpPassword");
    // Password echo changes only what is drawn; text() still returns the real characters, so
    // reading and saving work as for the other edits.
    for (QLineEdit* secret : {password_, ftpPassword_})
        secret->setEchoMode(QLineEdit::Password);
    // Comes after the last row, since filling a device edit fires textChanged, and the slot reads
    // all edits and writes both labels.
    ShowSettings(modem::ModemTestSettings{});
}

// Places a caption in column 0 and its edit from column 1. By default the edit spans columns 1 and
// 2; a device row passes 1, which keeps column 2 free for its label. The cast relies on the
// constructor having installed a QGridLayout first.
QLineEdit* TModemPreferences::AddRow(int row, const QString& caption, const char* name, int editColumns) {
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(name));
    auto* label = new QLabel(caption, this);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1, 1, editColumns);
    return edit;
}

// The device edit leaves room for the device it stands for; an empty edit means the port's own.
QLineEdit* TModemPreferences::AddDeviceRow(int row, const QString& caption, const char* name, int portNumber,
                                           QLabel*& shows) {
    QLineEdit* edit = AddRow(row, caption, name, 1);
    edit->setPlaceholderText(DefaultDevice(portNumber));
    shows = new QLabel(this);
    shows->setObjectName(QLatin1String(name) + QStringLiteral("Shown"));
    static_cast<QGridLayout*>(layout())->addWidget(shows, row, 2);
    // Not a handler: the label only follows what is typed, whoever types it.
    connect(edit, &QLineEdit::textChanged, this, &TModemPreferences::ShowDevices);
    return edit;
}

// Refreshes both labels whichever edit changed, so one slot serves both rows. Device() settles
// between the typed name and the port's own, and DevicePath turns the result into the path shown.
void TModemPreferences::ShowDevices() {
    connectDeviceShown_->setText(
        tr("uses %1").arg(DevicePath(QString::fromStdString(Device(modem::ConnectPortNumber)))));
    ftpDeviceShown_->setText(
        tr("uses %1").arg(DevicePath(QString::fromStdString(Device(modem::FtpPortNumber)))));
}

void TModemPreferences::Load(const QSettings& store) {
    ShowSettings(LoadModemSettings(store));
}

void TModemPreferences::Save(QSettings& store) const {
    SaveModemSettings(store, Settings());
}

void TModemPreferences::ShowSettings(const modem::ModemTestSettings& settings) {
    Show(connectDevice_, settings.connectDevice);
    Show(ftpDevice_, settings.ftpDevice);
    Show(accessPointName_, settings.accessPointName);
    Show(userName_, settings.userName);
    Show(password_, settings.password);
    Show(server_, settings.server);
    Show(ftpPassword_, settings.ftpPassword);
    // Kept aside because no edit shows it; Settings() puts it back, so loading and then saving
    // does not lose a port from the store.
    serverPort_ = settings.serverPort;
    // QLineEdit sends no textChanged when the new text equals the old one, so an edit that stays
    // empty would leave its label unfilled without this call.
    ShowDevices();
}

modem::ModemTestSettings TModemPreferences::Settings() const {
    modem::ModemTestSettings settings;
    settings.connectDevice = TextOf(connectDevice_);
    settings.ftpDevice = TextOf(ftpDevice_);
    settings.accessPointName = TextOf(accessPointName_);
    settings.userName = TextOf(userName_);
    settings.password = TextOf(password_);
    settings.server = TextOf(server_);
    settings.serverPort = serverPort_;
    settings.ftpPassword = TextOf(ftpPassword_);
    return settings;
}

// Goes through Settings() so that the choice between typed and default device is made in one
// place, on the text as it stands now.
std::string TModemPreferences::Device(int portNumber) const {
    return Settings().Device(portNumber);
}

std::string TModemPreferences::AccessPointName() const {
    return TextOf(accessPointName_);
}

std::string TModemPreferences::UserName() const {
    return TextOf(userName_);
}

std::string TModemPreferences::Password() const {
    return TextOf(password_);
}

std::string TModemPreferences::Server() const {
    return TextOf(server_);
}

std::string TModemPreferences::FtpPassword() const {
    return TextOf(ftpPassword_);
}

} // namespace quillset
