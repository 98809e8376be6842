// Image files as logos from the command line: convert one to a PBM picture of what a model would
// print, or store it in the connected printer.
#include "cli/Commands.h"
#include "cli/Progress.h"
#include "driver/LogoPaperTables.h"
#include "driver/Models.h"
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"
#include "logo/ImageFile.h"
#include "logo/LogoImage.h"

#include <QImageReader>
#include <optional>
#include <string>

namespace quillset::cli {

namespace {

// The returned function holds both streams by reference, so it must not outlive them; Convert uses
// it within a single call. Errors get the program's prefix on err, and other messages go to out as
// they are.
LogoReport PrintTo(std::ostream& out, std::ostream& err) {
    return [&out, &err](LogoMessage message) {
        if (LogoMessageIsError(message))
            err << "quillset-cli: " << LogoMessageText(message).toStdString() << "\n";
        else
            out << LogoMessageText(message).toStdString() << "\n";
    };
}

// With the limits and the storing bit order of the model that the printer name shows.
std::optional<ConvertedLogo> Convert(const std::string& image, std::string_view printerName,
                                     std::ostream& out, std::ostream& err) {
    // The name alone picks the limits, so logo-convert with a model's printerName and logo-load
    // with the connected printer's name convert alike when the names match.
    const LogoLimits limits = LogoLimitsFor(printerName);
    return ConvertLogoImage(QString::fromStdString(image), limits.widthDots, limits.rows, limits.storeOrder,
                            PrintTo(out, err));
}

struct ConvertArguments {
    std::string image;
    std::string model;
    std::string output;
};

// Arguments may come in any order. A flag takes the next argument as its value whatever that looks
// like, and a repeated flag keeps the last value. A second image, an unknown flag or a flag
// without a value gives nullopt: for "a.png --model", hasValue is false at the last argument, and
// its leading "--" keeps it from being taken as an image.
std::optional<ConvertArguments> ParseConvertArguments(const std::vector<std::string>& arguments) {
    ConvertArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == "--model" && hasValue)
            parsed.model = arguments[++i];
        else if (arguments[i] == "--out" && hasValue)
            parsed.output = arguments[++i];
        else if (parsed.image.empty() && arguments[i].rfind("--", 0) != 0)
            parsed.image = arguments[i];
        else
            return std::nullopt;
    }
    // An empty value counts as missing, so all three must be given and non-empty.
    if (parsed.image.empty() || parsed.model.empty() || parsed.output.empty())
        return std::nullopt;
    return parsed;
}

} // namespace

int LogoConvertCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const std::optional<ConvertArguments> parsed = ParseConvertArguments(arguments);
    if (!parsed) {
        err << "quillset-cli: logo-convert takes IMAGE --model NAME --out FILE.pbm\n";
        return ExitUsage;
    }
    const PrinterModel* model = FindPrinterModel(parsed->model);
    if (!model) {
        err << "quillset-cli: unknown model " << parsed->model << " (try " << PrinterModelLabels() << ")\n";
        return ExitUsage;
    }
    // An empty result gets no message here, because Convert hands the converter a report that
    // writes to these same streams.
    const std::optional<ConvertedLogo> logo = Convert(parsed->image, model->printerName, out, err);
    if (!logo)
        return ExitFailed;
    std::string error;
    if (!WriteImageWhole(LogoPicture(*logo), parsed->output, "PBM", error)) {
        err << "quillset-cli: " << error << "\n";
        return ExitFailed;
    }
    out << logo->widthDots << " x " << logo->rows << " dots, " << logo->Bitmap().size() << " bytes\n";
    return ExitOk;
}

// Needs no printer. A wrong argument count returns ExitUsage, an unreadable picture ExitFailed.
// LogoLoadCommand runs it again before using the path.
int CheckLogoLoad(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (arguments.size() != 1) {
        err << "quillset-cli: logo-load takes the path of one image file\n";
        return ExitUsage;
    }
    // Whether the picture fits is known only once the printer is identified; whether it is a
    // picture at all is known now.
    if (!QImageReader(QString::fromStdString(arguments[0])).canRead()) {
        err << "quillset-cli: " << LogoMessageText(LogoMessage::LoadFailed).toStdString() << " ("
            << arguments[0] << ")\n";
        return ExitFailed;
    }
    return ExitOk;
}

// Stored, then printed once, as the window does, so that the operator sees what the printer holds.
int LogoLoadCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (const int status = CheckLogoLoad("logo-load", arguments, err); status != ExitOk)
        return status;
    // canRead does not promise that decoding succeeds, so the conversion can still fail here,
    // before any logo data is sent.
    const std::optional<ConvertedLogo> logo = Convert(arguments[0], printer.PrinterName(), out, err);
    if (!logo)
        return ExitFailed;
    Outcome outcome(printer, "logo-load");
    TerminalProgress progress("Storing the logo");
    outcome.SetWatch(progress.Watch());
    // The && keeps the order: the print is sent only after the store has succeeded, so a failed
    // store never prints what the printer held before. The success lines need both steps; Finish
    // gives the exit status either way.
    if (outcome.Command("the logo",
                        [&] {
                            return printer.StoreLogo(logo->bytesPerRow, logo->rows, logo->Bitmap(),
                                                     outcome.Transfer());
                        }) &&
        outcome.Command("the logo print", [&] { return printer.PrintLogo(0); }))
        out << logo->widthDots << " x " << logo->rows << " dots, " << logo->Bitmap().size()
            << " bytes stored\n"
            << "Operation complete!\n";
    return Finish(outcome, err);
}

// qVersion gives the Qt library loaded at run time, which can differ from the one compiled
// against.
std::string QtVersionText() {
    return qVersion();
}

} // namespace quillset::cli
