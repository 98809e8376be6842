#include "cli/Commands.h"
#include "driver/FeatureNames.h"
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

namespace quillset::cli {

// What the handshake found; the connection has read it all, so only the reset behind it can
// still have failed.
int IdentifyCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    const Outcome outcome(printer, "identify");
    out << "Printer: " << printer.PrinterName() << "\n";
    out << "Firmware version: " << printer.FirmwareVersion() << "\n";
    out << "Link protocol: " << (printer.LinkProtocolOn() ? "on" : "off") << "\n";
    out << "Features:\n";
    bool any = false;
    for (const FeatureName& name : FeatureNames) {
        if (printer.HasFeature(name.feature)) {
            out << "  " << name.text << "\n";
            any = true;
        }
    }
    if (!any)
        out << "  (none)\n";
    return Finish(outcome, err);
}

} // namespace quillset::cli
