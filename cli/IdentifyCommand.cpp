#include "cli/Commands.h"
#include "driver/FeatureNames.h"
#include "driver/TDPrinter.h"

namespace quillset::cli {

int IdentifyCommand(TDPrinter& printer, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    if (!arguments.empty()) {
        err << "quillset-cli: identify takes no arguments\n";
        return ExitUsage;
    }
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
    return ExitOk;
}

} // namespace quillset::cli
