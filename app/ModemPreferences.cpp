#include "app/ModemPreferences.h"

#include "app/PreferenceValues.h"
#include "link/SerialDevice.h"
#include "modem/ModemSettings.h"

#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

namespace quillset {

namespace {

const QString ConnectDeviceValue = QStringLiteral("ModemConnectDevice");
const QString FtpDeviceValue = QStringLiteral("ModemFtpDevice");
const QString AccessPointNameValue = QStringLiteral("GprsAccessPointName");
const QString UserNameValue = QStringLiteral("GprsUserName");
const QString PasswordValue = QStringLiteral("GprsPassword");
const QString ServerValue = QStringLiteral("ModemTestServer");
const QString FtpPasswordValue = QStringLiteral("FtpPassword");

const QString DefaultAccessPointName = QStringLiteral("internet");
const QString DefaultUserName = QStringLiteral("gprs");
const QString DefaultPassword = QStringLiteral("gprs");
const QString DefaultServer = QStringLiteral("modemtest.example.com");
const QString DefaultFtpPassword = QStringLiteral("ftp");

QString DefaultDevice(int portNumber) {
    return QString::fromStdString(modem::DefaultModemDevice(portNumber));
}

// The path the port layer opens for the name: under /dev on Linux, "\\.\COMn" on Windows.
QString DevicePath(const QString& device) {
    return QString::fromStdString(PortPath(device.toStdString()));
}

void LoadText(const QSettings& store, const QString& name, const QString& fallback, QLineEdit* edit) {
    edit->setText(store.value(name, fallback).toString());
}

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

} // namespace

TModemPreferences::TModemPreferences(QWidget* parent)
    : QGroupBox(tr("GPRS settings"), parent), serverPort_(modem::TestServerPort) {
    setObjectName(QStringLiteral("GPRSSettings"));
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    connectDevice_ = AddDeviceRow(0, tr("Connect port %1 device:").arg(modem::ConnectPortNumber),
                                  "GPRSConnectDevice", modem::ConnectPortNumber, connectDeviceShown_);
    ftpDevice_ = AddDeviceRow(1, tr("FTP port %1 device:").arg(modem::FtpPortNumber), "GPRSFtpDevice",
                              modem::FtpPortNumber, ftpDeviceShown_);
    accessPointName_ = AddRow(2, tr("Access point name:"), "GPRSAccessPoint");
    userName_ = AddRow(3, tr("User name:"), "GPRSUserName");
    password_ = AddRow(4, tr("Password:"), "GPRSPassword");
    server_ = AddRow(5, tr("Test server:"), "GPRSServer");
    ftpPassword_ = AddRow(6, tr("FTP password:"), "GPRSFtpPassword");
    for (QLineEdit* secret : {password_, ftpPassword_})
        secret->setEchoMode(QLineEdit::Password);
    accessPointName_->setText(DefaultAccessPointName);
    userName_->setText(DefaultUserName);
    password_->setText(DefaultPassword);
    server_->setText(DefaultServer);
    ftpPassword_->setText(DefaultFtpPassword);
    ShowDevices();
}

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

void TModemPreferences::ShowDevices() {
    connectDeviceShown_->setText(
        tr("uses %1").arg(DevicePath(QString::fromStdString(Device(modem::ConnectPortNumber)))));
    ftpDeviceShown_->setText(
        tr("uses %1").arg(DevicePath(QString::fromStdString(Device(modem::FtpPortNumber)))));
}

void TModemPreferences::Load(const QSettings& store) {
    LoadText(store, ConnectDeviceValue, QString(), connectDevice_);
    LoadText(store, FtpDeviceValue, QString(), ftpDevice_);
    LoadText(store, AccessPointNameValue, DefaultAccessPointName, accessPointName_);
    LoadText(store, UserNameValue, DefaultUserName, userName_);
    LoadText(store, PasswordValue, DefaultPassword, password_);
    LoadText(store, ServerValue, DefaultServer, server_);
    LoadText(store, FtpPasswordValue, DefaultFtpPassword, ftpPassword_);
    serverPort_ = LoadPort(store);
}

void TModemPreferences::Save(QSettings& store) const {
    store.setValue(ConnectDeviceValue, connectDevice_->text().trimmed());
    store.setValue(FtpDeviceValue, ftpDevice_->text().trimmed());
    store.setValue(AccessPointNameValue, accessPointName_->text());
    store.setValue(UserNameValue, userName_->text());
    store.setValue(PasswordValue, password_->text());
    store.setValue(ServerValue, server_->text());
    store.setValue(FtpPasswordValue, ftpPassword_->text());
    store.sync();
    QFile::setPermissions(store.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

std::string TModemPreferences::Device(int portNumber) const {
    const QLineEdit* edit = portNumber == modem::FtpPortNumber ? ftpDevice_ : connectDevice_;
    const QString device = edit->text().trimmed();
    return (device.isEmpty() ? DefaultDevice(portNumber) : device).toStdString();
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
