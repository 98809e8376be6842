// The Misc page's functions from the command line: the self-test print, the total reset and the
// power-off, each as the window's button runs it.
#include "cli/Commands.h"
#include "driver/MiscOperations.h"
#include "driver/Outcome.h"
#include "driver/TDPrinter.h"

namespace quillset::cli {

namespace {

// "Operation complete!" on out when the printer took the command, why not on err otherwise.
template <class Operation>
int RunOperation(TDPrinter& printer, const char* name, Operation&& operation, std::ostream& out,
                 std::ostream& err) {
    Outcome outcome(printer, name);
    operation(printer, outcome);
    if (outcome.Result() == Verdict::Complete)
        out << outcome.Message() << "\n";
    return Finish(outcome, err);
}

bool LongSelfTest(const Arguments& arguments) {
    return arguments.size() == 1;
}

} // namespace

int CheckSelfTest(std::string_view, const Arguments& arguments, std::ostream& err) {
    if (arguments.empty() || (arguments.size() == 1 && arguments[0] == "--long"))
        return ExitOk;
    err << "quillset-cli: self-test takes nothing for the short page, or --long\n";
    return ExitUsage;
}

int SelfTestCommand(TDPrinter& printer, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const bool longTest = LongSelfTest(arguments);
    return RunOperation(
        printer, "self-test",
        [longTest](TDPrinter& connected, Outcome& outcome) { PrintSelfTest(connected, outcome, longTest); },
        out, err);
}

int ResetCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    return RunOperation(printer, "reset", ResetPrinter, out, err);
}

int PowerOffCommand(TDPrinter& printer, const Arguments&, std::ostream& out, std::ostream& err) {
    return RunOperation(printer, "power-off", TurnPrinterOff, out, err);
}

} // namespace quillset::cli
