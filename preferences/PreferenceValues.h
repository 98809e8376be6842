#pragma once

#include "modem/ModemSettings.h"

#include <QString>
#include <cstdint>

class QSettings;

namespace quillset {

// The values of the preference store as the window takes them. The store is a file that anyone
// with the user's rights may have edited, so a value of the wrong type or form gives the
// fallback instead of a wrong setting.

// The store the window keeps its preferences in, which the command line reads too.
inline const QString StoreOrganization = QStringLiteral("Tarvic Ltd");
inline const QString StoreApplication = QStringLiteral("Quillset");

// A text value.
QString ReadText(const QSettings& store, const QString& name, const QString& fallback);
// An integer value, written as a number or as a text that reads as one.
int ReadInteger(const QSettings& store, const QString& name, int fallback);
// The factory key that the Bluetooth pairing key field starts with: a site's own key from the
// store, in upper case, when it has 1 to 8 characters; otherwise "0000", also without a store.
QString DefaultPairingKey(const QSettings* store);
// The port of the modem's test server: the store's, when it is a number from 1 to 65535.
std::uint16_t LoadPort(const QSettings& store);

// The modem test's settings from the store, each missing one as a fresh installation has it; the
// window's Modem page and the command line's modem commands both read them here.
modem::ModemTestSettings LoadModemSettings(const QSettings& store);
// Also keeps the preference file to its owner, since it holds passwords. The server's port is
// not written: it is a value a site sets by hand.
void SaveModemSettings(QSettings& store, const modem::ModemTestSettings& settings);

} // namespace quillset
