// The modem test's settings as the window keeps them, in the same preference store.
#include "cli/Commands.h"
#include "preferences/PreferenceValues.h"

#include <QSettings>

namespace quillset::cli {

modem::ModemTestSettings StoredModemSettings() {
    const QSettings store(StoreOrganization, StoreApplication);
    return LoadModemSettings(store);
}

} // namespace quillset::cli
