#include "cli/StandIn.h"

namespace quillset::cli {

StandInStart PrinterStandIn() {
    return {};
}

} // namespace quillset::cli
