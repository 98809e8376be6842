// The image commands in a build without Qt, whose image decoders they need: each says so, and
// nothing is sent to a printer.
#include "cli/Commands.h"

namespace quillset::cli {

namespace {

int NotOffered(std::string_view command, std::ostream& err) {
    err << "quillset-cli: " << command << " is not offered in this build (it needs Qt's image decoders)\n";
    return ExitUsage;
}

} // namespace

int LogoConvertCommand(const Arguments&, std::ostream&, std::ostream& err) {
    return NotOffered("logo-convert", err);
}

int CheckLogoLoad(std::string_view command, const Arguments&, std::ostream& err) {
    return NotOffered(command, err);
}

int LogoLoadCommand(TDPrinter&, const Arguments&, std::ostream&, std::ostream& err) {
    return NotOffered("logo-load", err);
}

std::string QtVersionText() {
    return {};
}

} // namespace quillset::cli
