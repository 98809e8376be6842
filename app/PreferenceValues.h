#pragma once

#include <QString>
#include <cstdint>

class QSettings;

namespace quillset {

// The values of the preference store as the window takes them. The store is a file that anyone
// with the user's rights may have edited, so a value of the wrong type or form gives the
// fallback instead of a wrong setting.

// A text value.
QString ReadText(const QSettings& store, const QString& name, const QString& fallback);
// An integer value, written as a number or as a text that reads as one.
int ReadInteger(const QSettings& store, const QString& name, int fallback);
// The factory key that the Bluetooth pairing key field starts with: a site's own key from the
// store, in upper case, when it has 1 to 8 characters; otherwise "0000", also without a store.
QString DefaultPairingKey(const QSettings* store);
// The port of the modem's test server: the store's, when it is a number from 1 to 65535.
std::uint16_t LoadPort(const QSettings& store);

} // namespace quillset
