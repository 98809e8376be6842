/*
 * Supplies a PrinterStandIn that returns a value-initialized StandIn and does nothing else.
 */
#include "cli/StandIn.h"

namespace quillset::cli {

StandIn PrinterStandIn() {
    return {};
}

} // namespace quillset::cli
