/*
 * Reads preferences from a QSettings store, with a fallback for each, and writes the modem test's
 * settings back. Loading and saving share the value names above, so a renamed one loses what is
 * already stored under the old name. The pairing key and the server port are only read.
 */
#include "preferences/PreferenceValues.h"

#include "modem/ModemSettings.h"

#include <QFile>
#include <QSettings>

namespace quillset {

namespace {

// Neither is written by the program: a site that wants another factory key for its printers, or
// whose test server listens elsewhere, sets it here.
const QString PairingKeyValue = QStringLiteral("DefaultPairingKey");
const QString ServerPortValue = QStringLiteral("ModemTestServerPort");

const QString ConnectDeviceValue = QStringLiteral("ModemConnectDevice");
const QString FtpDeviceValue = QStringLiteral("ModemFtpDevice");
const QString AccessPointNameValue = QStringLiteral("GprsAccessPointName");
const QString UserNameValue = QStringLiteral("GprsUserName");
const QString PasswordValue = QStringLiteral("GprsPassword");
const QString ServerValue = QStringLiteral("ModemTestServer");
const QString FtpPasswordValue = QStringLiteral("FtpPassword");

const QString FactoryPairingKey = QStringLiteral("0000");
constexpr int PairingKeyMaxChars = 8;

// The fallback is for a missing name only: a stored empty text stays empty. Unlike ReadText, this
// doesn't look at the stored type.
std::string LoadText(const QSettings& store, const QString& name, const std::string& fallback) {
    return store.value(name, QString::fromStdString(fallback)).toString().toStdString();
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// A missing name gives an invalid value, which is no QString either, so it ends at the fallback
// too.
QString ReadText(const QSettings& store, const QString& name, const QString& fallback) {
    const QVariant value = store.value(name);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// The store on this system keeps no types, so an integer is whatever reads as one.
int ReadInteger(const QSettings& store, const QString& name, int fallback) {
    const QVariant value = store.value(name);
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int)
        return fallback;
    // Reading through the text lets " 12 " give 12, while "12.5" and an empty text give the
    // fallback.
    bool isNumber = false;
    const int number = value.toString().trimmed().toInt(&isNumber);
    return isNumber ? number : fallback;
}

// Upper case can make a text longer ("ß" is "SS"), so the length counts in the key as shown.
QString DefaultPairingKey(const QSettings* store) {
    const QString key =
        store ? ReadText(*store, PairingKeyValue, FactoryPairingKey).toUpper() : FactoryPairingKey;
    // Seven letters and one "ß" are 8 characters in the store but 9 here, so "0000" is used.
    return key.isEmpty() || key.size() > PairingKeyMaxChars ? FactoryPairingKey : key;
}

std::uint16_t LoadPort(const QSettings& store) {
    bool isNumber = false;
    const int port = store.value(ServerPortValue).toString().trimmed().toInt(&isNumber);
    // The range is tested before the cast, which would turn 65537 into port 1. A missing name
    // reads as an empty text, which is no number.
    return isNumber && port > 0 && port <= UINT16_MAX ? static_cast<std::uint16_t>(port)
                                                      : modem::TestServerPort;
}

modem::ModemTestSettings LoadModemSettings(const QSettings& store) {
    // Its initial values serve as the fallbacks below, so a new default belongs in the struct.
    modem::ModemTestSettings settings;
    settings.connectDevice = LoadText(store, ConnectDeviceValue, settings.connectDevice);
    settings.ftpDevice = LoadText(store, FtpDeviceValue, settings.ftpDevice);
    settings.accessPointName = LoadText(store, AccessPointNameValue, settings.accessPointName);
    settings.userName = LoadText(store, UserNameValue, settings.userName);
    settings.password = LoadText(store, PasswordValue, settings.password);
    settings.server = LoadText(store, ServerValue, settings.server);
    settings.ftpPassword = LoadText(store, FtpPasswordValue, settings.ftpPassword);
    settings.serverPort = LoadPort(store);
    return settings;
}

void SaveModemSettings(QSettings& store, const modem::ModemTestSettings& settings) {
    // Blanks around a device name are dropped; the other texts are stored exactly, since a blank
    // can belong to a password.
    store.setValue(ConnectDeviceValue, Text(settings.connectDevice).trimmed());
    store.setValue(FtpDeviceValue, Text(settings.ftpDevice).trimmed());
    store.setValue(AccessPointNameValue, Text(settings.accessPointName));
    store.setValue(UserNameValue, Text(settings.userName));
    store.setValue(PasswordValue, Text(settings.password));
    store.setValue(ServerValue, Text(settings.server));
    store.setValue(FtpPasswordValue, Text(settings.ftpPassword));
    // QSettings writes late, so the file has to be brought up to date before its permissions are
    // set: until then it may not exist.
    store.sync();
    QFile::setPermissions(store.fileName(), QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace quillset
