/*
 * Tells what a connection already knows about its printer: name, model, firmware, link protocol
 * and features, as text or as one JSON object. Both handlers take a connected TDPrinter, create an
 * Outcome for the operation, and read the values through the printer's accessors. The feature list
 * comes from one helper, so the two outputs cannot differ in it. Finish or FinishJson then turns
 * the outcome into the exit status.
 */
#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "cli/TerminalText.h"
#include "driver/FeatureNames.h"
#include "driver/Models.h"
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

#include <vector>

namespace quillset::cli {

namespace {

// Follows the order of the FeatureNames table, not that of the printer's bits.
std::vector<std::string_view> FeaturesOf(const TDPrinter& printer) {
    std::vector<std::string_view> features;
    for (const FeatureName& name : FeatureNames)
        if (printer.HasFeature(name.feature))
            features.push_back(name.text);
    return features;
}

// The model the name is taken for, and its family, which may be another than the connection's.
std::string ModelLine(const TDPrinter& printer) {
    // The lookup goes by name alone and may find nothing, so the pointer must be tested before
    // use.
    const PrinterModel* model = ModelOfPrinterName(printer.PrinterName());
    if (!model)
        return "unknown (the name fits no model this program knows; connected as family " +
               FamilyText(printer.PrinterFamily()) + ")";
    return std::string(model->label) + ", of family " + FamilyText(model->family);
}

} // namespace

// What the handshake found; the connection has read it all, so only the reset behind it can
// still have failed.
int IdentifyCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    const Outcome outcome(printer, "identify");
    out << "Printer: " << PrinterTerminalText(printer.PrinterName()) << "\n";
    out << "Model: " << PrinterTerminalText(ModelLine(printer)) << "\n";
    out << "Firmware version: " << printer.FirmwareVersion() << "\n";
    out << "Link protocol: " << (printer.LinkProtocolOn() ? "on" : "off") << "\n";
    out << "Features:\n";
    const std::vector<std::string_view> features = FeaturesOf(printer);
    for (const std::string_view feature : features)
        out << "  " << feature << "\n";
    if (features.empty())
        out << "  (none)\n";
    return Finish(outcome, err);
}

int IdentifyJsonCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    const Outcome outcome(printer, "identify");
    JsonOut features = JsonOut::Array();
    for (const std::string_view feature : FeaturesOf(printer))
        features.Append(JsonOut::String(feature));
    JsonOut answer = JsonAnswer("identify");
    const PrinterModel* model = ModelOfPrinterName(printer.PrinterName());
    // The family here is the connection's, even for a known model, whereas the text form prints
    // the model's own. A name that fits no model gives a null model.
    answer.Set("printer", PrinterString(printer.PrinterName()))
        .Set("model", model ? JsonOut::String(model->label) : JsonOut::Null())
        .Set("family", JsonOut::Integer(FamilyNumber(printer.PrinterFamily())))
        .Set("firmware_version", JsonOut::Integer(printer.FirmwareVersion()))
        .Set("link_protocol", JsonOut::Boolean(printer.LinkProtocolOn()))
        .Set("features", std::move(features));
    return FinishJson(answer, outcome, out, err);
}

} // namespace quillset::cli
