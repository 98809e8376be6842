#include "app/PreferenceValues.h"

#include "modem/ModemSettings.h"

#include <QSettings>

namespace quillset {

namespace {

// Neither is written by the program: a site that wants another factory key for its printers, or
// whose test server listens elsewhere, sets it here.
const QString PairingKeyValue = QStringLiteral("DefaultPairingKey");
const QString ServerPortValue = QStringLiteral("ModemTestServerPort");

const QString FactoryPairingKey = QStringLiteral("0000");
constexpr int PairingKeyMaxChars = 8;

} // namespace

QString ReadText(const QSettings& store, const QString& name, const QString& fallback) {
    const QVariant value = store.value(name);
    // A missing value has no type and so gives the fallback too, as does an unquoted text with
    // commas, which QSettings reads as a list.
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

// The store on this system keeps no types, so an integer is whatever reads as one.
int ReadInteger(const QSettings& store, const QString& name, int fallback) {
    const QVariant value = store.value(name);
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int)
        return fallback;
    bool isNumber = false;
    // Spaces around the number are allowed, other characters are not: " 9600 " gives 9600, "9600
    // baud" gives the fallback.
    const int number = value.toString().trimmed().toInt(&isNumber);
    return isNumber ? number : fallback;
}

// Upper case can make a text longer ("ß" is "SS"), so the length counts in the key as shown.
QString DefaultPairingKey(const QSettings* store) {
    const QString key =
        store ? ReadText(*store, PairingKeyValue, FactoryPairingKey).toUpper() : FactoryPairingKey;
    // A key that is too long is replaced, not cut: nine characters give "0000".
    return key.isEmpty() || key.size() > PairingKeyMaxChars ? FactoryPairingKey : key;
}

std::uint16_t LoadPort(const QSettings& store) {
    bool isNumber = false;
    const int port = store.value(ServerPortValue).toString().trimmed().toInt(&isNumber);
    // The range is checked before the cast, which would otherwise turn 65537 into port 1.
    return isNumber && port > 0 && port <= UINT16_MAX ? static_cast<std::uint16_t>(port)
                                                      : modem::TestServerPort;
}

} // namespace quillset
