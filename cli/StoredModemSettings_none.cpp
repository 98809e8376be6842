// A build without Qt has no reader of the window's preference store: the modem test starts from
// the settings of a fresh installation, and the command line's options change them.
#include "cli/Commands.h"

namespace quillset::cli {

modem::ModemTestSettings StoredModemSettings() {
    return {};
}

} // namespace quillset::cli
